// Padding bits: atomic operations compare values bit by bit, but never the
// padding bits, whose contents are unspecified.
#pragma once

#include "nalvo/atomic/object_bytes.hpp"

#include <cfloat>
#include <cstddef>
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

#if defined(__has_builtin)
#if __has_builtin(__builtin_clear_padding)
#define NALVO_ATOMIC_HAS_CLEAR_PADDING 1
#endif
#endif

// Where the compiler has no __builtin_clear_padding to ask, two probes tell
// that a T has no padding bits; each answers "no padding" or "don't know",
// and neither fails to compile for any trivially copyable T.
//
// The first: in a constant expression every byte of a value-initialised T
// is readable exactly when T has no padding bits. It needs a T that is
// constexpr value-initialisable and can be bit_cast at compile time (no
// pointers, unions or references in it).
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
concept value_probed_padding_free =
    requires { T{}; } && requires { typename std::bool_constant<detail::read_every_byte<T>()>; };

// The second, for the aggregates the first cannot read (pointers, unions):
// aggregate initialisation from stand-ins that each convert to one kind of
// scalar only finds the scalars that T's initialisers reach, in order (for a
// union, those of its first member). When each is a float, a double or a
// pointer (none of them has padding, and none can be a bit-field) and their
// sizes add up to sizeof(T), every byte of T belongs to one of them: for a
// union, its first member covers the union, and a union's padding is the
// bits that are padding in every member. Any other scalar (an integer may
// be a narrower bit-field), a member that takes any initialiser, more than
// sizeof(T) bytes or more than max_stand_ins scalars: "don't know".
template <class X>
struct scalar_stand_in {
    static constexpr std::size_t size = sizeof(X);
    template <class Y>
        requires std::is_same_v<X, Y>
    operator Y() const noexcept;
};
struct pointer_stand_in {
    static constexpr std::size_t size = sizeof(void*);
    template <class Y>
        requires std::is_pointer_v<Y>
    operator Y() const noexcept;
};
struct any_scalar_stand_in {
    template <class Y>
        requires std::is_scalar_v<Y>
    operator Y() const noexcept;
};
struct no_stand_in {};

// Each scalar is one level of recursion, and every level compiles the
// initialisers before it again: the bound keeps both small.
inline constexpr std::size_t max_stand_ins = 64;

// The bytes of the scalars found after `Found`, or 0 for "don't know".
template <class T, class... Found>
constexpr std::size_t stand_in_bytes() noexcept {
    constexpr std::size_t so_far = (std::size_t{0} + ... + Found::size);
    if constexpr (so_far > sizeof(T) || sizeof...(Found) > max_stand_ins || requires {
                      T{Found{}..., no_stand_in{}};
                  }) {
        return 0;
    } else if constexpr (requires { T{Found{}..., scalar_stand_in<float>{}}; }) {
        return detail::stand_in_bytes<T, Found..., scalar_stand_in<float>>();
    } else if constexpr (requires { T{Found{}..., scalar_stand_in<double>{}}; }) {
        return detail::stand_in_bytes<T, Found..., scalar_stand_in<double>>();
    } else if constexpr (requires { T{Found{}..., pointer_stand_in{}}; }) {
        return detail::stand_in_bytes<T, Found..., pointer_stand_in>();
    } else if constexpr (requires { T{Found{}..., any_scalar_stand_in{}}; }) {
        return 0;
    } else {
        return so_far;
    }
}
template <class T>
constexpr bool scalars_fill() noexcept {
    if constexpr (std::is_aggregate_v<T> && !std::is_array_v<T>) {
        return detail::stand_in_bytes<T>() == sizeof(T);
    } else {
        return false;
    }
}

// Known to have no padding bits: has_unique_object_representations misses
// every type with a floating-point member (two values may compare equal with
// different bits), though float and double have no padding; long double has
// 6 bytes of it. Without __builtin_clear_padding, the probes are asked too,
// each only where the answers before did not settle it.
template <class T>
constexpr bool known_padding_free() noexcept {
    if constexpr (is_all_padding<T>) {
        return false;
    } else if constexpr (std::has_unique_object_representations_v<T> || is_padding_free_float<T> ||
                         is_padding_free_complex<T>) {
        return true;
    } else {
#if defined(NALVO_ATOMIC_HAS_CLEAR_PADDING)
        return false;
#else
        if constexpr (value_probed_padding_free<T>) {
            return true;
        } else {
            return detail::scalars_fill<T>();
        }
#endif
    }
}

// True when some bits of T may belong to no value: with
// __builtin_clear_padding exactly when they do; without it also where the
// probes cannot tell.
template <class T>
inline constexpr bool has_padding_bits = !detail::known_padding_free<T>();

// Whether this compiler can clear T's padding: always for types without
// any and for types whose padding is known (all of it, or long double's);
// for other padded types only with __builtin_clear_padding, which tells the
// compiler's own layout. Loads, stores and exchanges need no clearing; only
// compare-exchange and the waits compare values, and they require it.
template <class T>
inline constexpr bool can_clear_padding =
#if defined(NALVO_ATOMIC_HAS_CLEAR_PADDING)
    true;
#else
    !has_padding_bits<T> || is_all_padding<T> || std::is_same_v<T, long double>;
#endif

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
        // Other padding that cannot be cleared stays: the bits are copied as
        // they are, and same_value() rejects such a T.
        if constexpr (std::is_same_v<T, long double>) {
            detail::zero_bytes(reinterpret_cast<unsigned char*>(__builtin_addressof(value)) + 10,
                               sizeof(long double) - 10);
        }
#endif
    }
}

// same_value during constant evaluation, where bytes cannot be compared
// by memcmp: scalars by their values (floating-point types by their bits,
// long double by value, sign and NaN-ness, as its padding cannot be read),
// other types by their bytes, as far as the compiler can image them there
// (no pointers, unions or padding in them: otherwise not a constant
// expression).
template <class T>
constexpr bool same_value_constant(T const& a, T const& b) noexcept {
    if constexpr (is_all_padding<T>) {
        return true;
    } else if constexpr (std::is_floating_point_v<T> && sizeof(T) == 4) {
        return __builtin_bit_cast(unsigned int, a) == __builtin_bit_cast(unsigned int, b);
    } else if constexpr (std::is_floating_point_v<T> && sizeof(T) == 8) {
        return __builtin_bit_cast(unsigned long long, a) == __builtin_bit_cast(unsigned long long, b);
    } else if constexpr (std::is_floating_point_v<T>) {
        return (a != a && b != b) || (a == b && __builtin_copysignl(1.0L, a) == __builtin_copysignl(1.0L, b));
    } else if constexpr (std::is_scalar_v<T>) {
        return a == b;
    } else {
        byte_image<T> const x = __builtin_bit_cast(byte_image<T>, a);
        byte_image<T> const y = __builtin_bit_cast(byte_image<T>, b);
        for (unsigned i = 0; i < sizeof(T); ++i) {
            if (x.bytes[i] != y.bytes[i]) {
                return false;
            }
        }
        return true;
    }
}

// Equal value representations: every bit equal but the padding bits. What
// compare-exchange and the waits compare, so the one place that rejects a T
// whose padding cannot be told apart from its value.
template <class T>
constexpr bool same_value(T const& a, T const& b) noexcept {
    static_assert(can_clear_padding<T>,
                  "nalvo::atomic: T may have padding bits, and compare-exchange and wait must ignore them: this "
                  "compiler has no __builtin_clear_padding, and cannot tell that T has none (it can for types "
                  "that it can value-initialise and bit_cast in a constant expression, and for aggregates made of "
                  "floats, doubles and pointers that fill them). Give T explicit members in place of any padding, "
                  "or use a compiler that has the builtin (GCC 11 or later); load, store and exchange need neither");
    if (std::is_constant_evaluated()) {
        return detail::same_value_constant(a, b);
    }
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
