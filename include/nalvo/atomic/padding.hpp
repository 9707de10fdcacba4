// Padding bits: atomic operations compare values bit by bit, but never the
// padding bits, whose contents are unspecified.
#pragma once

#include "nalvo/atomic/object_bytes.hpp"

#include <cfloat>
#include <type_traits>

// std::complex is declared here as the standard library declares it, so that
// its padding is known without including <complex>.
#if defined(__GLIBCXX__)
// (clang-format takes the visibility macro for part of the namespace's name.)
// clang-format off
namespace std _GLIBCXX_VISIBILITY(default) {
_GLIBCXX_BEGIN_NAMESPACE_VERSION
template <typename>
class complex;
_GLIBCXX_END_NAMESPACE_VERSION
} // namespace std
// clang-format on
#elif defined(_LIBCPP_VERSION)
_LIBCPP_BEGIN_NAMESPACE_STD
template <class>
class complex;
_LIBCPP_END_NAMESPACE_STD
#else
#include <complex>
#endif

namespace nalvo::atomics::detail {

// x86-64's long double: an 80-bit x87 value in the low 10 bytes of 16.
inline constexpr bool long_double_is_x87 = sizeof(long double) == 16 && LDBL_MANT_DIG == 64;

// Types whose every bit is padding: any two values are equal.
template <class T>
inline constexpr bool is_all_padding = std::is_empty_v<T> || std::is_null_pointer_v<T>;

// The padding-free types that has_unique_object_representations misses: it
// says false for every type with a floating-point member (two values may
// compare equal with different bits), though float and double have no
// padding. long double has 6 bytes of it.
template <class T>
inline constexpr bool is_padding_free_float =
    std::is_floating_point_v<T> && !(std::is_same_v<T, long double> && long_double_is_x87);
template <class T>
inline constexpr bool is_padding_free_complex = false;
template <class X>
inline constexpr bool is_padding_free_complex<std::complex<X>> = is_padding_free_float<X>;

// The compiler's own answer, where it has no __builtin_clear_padding to ask:
// in a constant expression every byte of a value-initialised T is readable
// exactly when T has no padding bits. The probe needs a T that is constexpr
// value-initialisable and can be bit_cast at compile time (no pointers,
// unions or references in it); for other types it answers no.
template <class T>
struct byte_image {
    unsigned char bytes[sizeof(T)];
};
template <class T>
constexpr bool read_every_byte() noexcept {
    byte_image<T> const image = __builtin_bit_cast(byte_image<T>, T{});
    unsigned total = 0;
    for (unsigned char const b : image.bytes) {
        total += b; // an indeterminate (padding) byte ends the constant evaluation here
    }
    return total != ~0u;
}
template <class T>
concept probed_padding_free = requires { typename std::bool_constant<detail::read_every_byte<T>()>; };

#if defined(__has_builtin)
#if __has_builtin(__builtin_clear_padding)
#define NALVO_ATOMIC_HAS_CLEAR_PADDING 1
#endif
#endif

// True when some bits of T belong to no value.
template <class T>
inline constexpr bool has_padding_bits = is_all_padding<T> || (!std::has_unique_object_representations_v<T> &&
                                                               !is_padding_free_float<T> && !is_padding_free_complex<T>
#if !defined(NALVO_ATOMIC_HAS_CLEAR_PADDING)
                                                               && !probed_padding_free<T>
#endif
                                                              );

// Whether this compiler can clear T's padding: always for types without
// any and for types whose padding is known (all of it, or long double's);
// for other padded types only with __builtin_clear_padding, which tells the
// compiler's own layout.
template <class T>
inline constexpr bool can_clear_padding =
#if defined(NALVO_ATOMIC_HAS_CLEAR_PADDING)
    true;
#else
    !has_padding_bits<T> || is_all_padding<T> || std::is_same_v<T, long double>;
#endif

// Compile-time check for every atomic value type.
template <class T>
constexpr bool padding_is_supported() noexcept {
    static_assert(can_clear_padding<T>,
                  "nalvo::atomic: T has padding bits, and this compiler has no __builtin_clear_padding to ignore "
                  "them in compare-exchange and wait, and cannot tell that T has none (it tells so for types that "
                  "it can value-initialise and bit_cast in a constant expression): give T explicit members in "
                  "place of its padding, or use a compiler that has the builtin (GCC 11 or later)");
    return true;
}

// Sets the padding bits of `value` to zero.
template <class T>
inline void clear_padding(T& value) noexcept {
    (void)value;
    if constexpr (is_all_padding<T>) {
        detail::zero_bytes(__builtin_addressof(value), sizeof(T));
    } else if constexpr (has_padding_bits<T>) {
#if defined(NALVO_ATOMIC_HAS_CLEAR_PADDING)
        __builtin_clear_padding(__builtin_addressof(value));
#else
        // Every other padded type was rejected by padding_is_supported().
        if constexpr (std::is_same_v<T, long double>) {
            detail::zero_bytes(reinterpret_cast<unsigned char*>(__builtin_addressof(value)) + 10,
                               sizeof(long double) - 10);
        }
#endif
    }
}

// Equal value representations: every bit equal but the padding bits.
template <class T>
inline bool same_value(T const& a, T const& b) noexcept {
    if constexpr (!has_padding_bits<T>) {
        return detail::same_bytes(__builtin_addressof(a), __builtin_addressof(b), sizeof(T));
    } else {
        T x = a;
        T y = b;
        detail::clear_padding(x);
        detail::clear_padding(y);
        return detail::same_bytes(__builtin_addressof(x), __builtin_addressof(y), sizeof(T));
    }
}

} // namespace nalvo::atomics::detail
