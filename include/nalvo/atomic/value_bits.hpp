// Value representations: atomic operations compare values bit by bit, but
// never the padding bits, whose contents are unspecified.
#pragma once

#include "nalvo/atomic/language.hpp"

#include <cfloat>
#include <cstring>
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
inline constexpr bool padding_is_supported() noexcept {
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
        __builtin_clear_padding(&value);
#else
        // Every other padded type was rejected by padding_is_supported().
        if constexpr (std::is_same_v<T, long double>) {
            std::memset(reinterpret_cast<unsigned char*>(&value) + 10, 0, sizeof(long double) - 10);
        }
#endif
    }
}

// Equal value representations: every bit equal but the padding bits.
template <class T>
inline bool same_value(T const& a, T const& b) noexcept {
    if constexpr (!has_padding_bits<T>) {
        return std::memcmp(&a, &b, sizeof(T)) == 0;
    } else {
        T x = a;
        T y = b;
        detail::clear_padding(x);
        detail::clear_padding(y);
        return std::memcmp(&x, &y, sizeof(T)) == 0;
    }
}

// True while a constant initialiser is being evaluated at compile time; then
// the value's padding needs no clearing (see atomic_base's constructor).
// GCC 12 gives up constant initialisation of a variable that is neither
// constexpr nor constinit as soon as its constructor asks
// std::is_constant_evaluated(); __builtin_constant_p is constant-evaluated
// there instead (true for a constant argument). At run time it is true only
// where the compiler folded the whole initialiser to a constant.
template <class T>
constexpr bool constant_initialiser(T const& value) noexcept {
#if defined(__clang__)
    (void)value;
    return std::is_constant_evaluated();
#else
    return __builtin_constant_p(value);
#endif
}

} // namespace nalvo::atomics::detail
