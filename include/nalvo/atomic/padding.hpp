// Padding bits: atomic operations compare values bit by bit, but never the
// padding bits, whose contents are unspecified.
#pragma once

#include "nalvo/atomic/object_bytes.hpp"

#include <cfloat>
#include <type_traits>

namespace nalvo::atomics::detail {

// x86-64's long double: an 80-bit x87 value in the low 10 bytes of 16.
inline constexpr bool long_double_is_x87 = sizeof(long double) == 16 && LDBL_MANT_DIG == 64;

// True when some bits of T belong to no value. has_unique_object_representations
// says false for floating-point types, but float and double have no padding;
// long double has 6 bytes of it.
template <class T>
inline constexpr bool has_padding_bits =
    !std::has_unique_object_representations_v<T> &&
    !(std::is_floating_point_v<T> && !(std::is_same_v<T, long double> && long_double_is_x87));

#if defined(__has_builtin)
#if __has_builtin(__builtin_clear_padding)
#define NALVO_ATOMIC_HAS_CLEAR_PADDING 1
#endif
#endif

// Whether this compiler can clear T's padding: always for types without
// any, and for long double, whose padding is known; for other padded types
// only with __builtin_clear_padding, which tells the compiler's own layout.
template <class T>
inline constexpr bool can_clear_padding =
#if defined(NALVO_ATOMIC_HAS_CLEAR_PADDING)
    true;
#else
    !has_padding_bits<T> || std::is_same_v<T, long double>;
#endif

// Compile-time check for every atomic value type.
template <class T>
constexpr bool padding_is_supported() noexcept {
    static_assert(can_clear_padding<T>,
                  "nalvo::atomic: T has padding bits, and this compiler has no __builtin_clear_padding to ignore "
                  "them in compare-exchange and wait: give T explicit members in place of its padding, or use a "
                  "compiler that has the builtin (GCC 11 or later)");
    return true;
}

// Sets the padding bits of `value` to zero.
template <class T>
inline void clear_padding(T& value) noexcept {
    (void)value;
    if constexpr (has_padding_bits<T>) {
#if defined(NALVO_ATOMIC_HAS_CLEAR_PADDING)
        __builtin_clear_padding(__builtin_addressof(value));
#else
        // Every other padded type was rejected by padding_is_supported().
        if constexpr (std::is_same_v<T, long double>) {
            detail::zero_bytes(reinterpret_cast<unsigned char*>(__builtin_addressof(value)) + 10, sizeof(long double) - 10);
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
