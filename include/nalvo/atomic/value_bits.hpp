// Value representations: atomic operations compare values bit by bit, but
// never the padding bits, whose contents are unspecified.
#pragma once

#include <cstring>
#include <type_traits>

#if !defined(__GNUC__) && !defined(__clang__)
#error "nalvo/atomic.hpp needs GCC or Clang (x86-64 builtins and inline assembly)"
#endif

namespace nalvo::atomics::detail {

// True when every bit of T belongs to its value (no padding). Floating-point
// types have no padding either (long double's 80 bits in 16 bytes do), but
// the trait says false for them; clearing does nothing there, so it is exact.
template <class T>
inline constexpr bool has_no_padding = std::has_unique_object_representations_v<T>;

// Sets the padding bits of `value` to zero.
template <class T>
inline void clear_padding(T& value) noexcept {
    if constexpr (!has_no_padding<T>) {
#if __has_builtin(__builtin_clear_padding)
        __builtin_clear_padding(&value);
#else
        static_assert(std::is_floating_point_v<T>,
                      "this compiler has no __builtin_clear_padding: T must have no padding bits");
        if constexpr (std::is_same_v<T, long double>) {
            // x87 extended: 10 value bytes, the rest padding.
            std::memset(reinterpret_cast<unsigned char*>(&value) + 10, 0, sizeof(T) - 10);
        }
#endif
    }
}

// Equal value representations: every bit equal but the padding bits.
template <class T>
inline bool same_value(T const& a, T const& b) noexcept {
    if constexpr (has_no_padding<T>) {
        return std::memcmp(&a, &b, sizeof(T)) == 0;
    } else {
        T x = a;
        T y = b;
        clear_padding(x);
        clear_padding(y);
        return std::memcmp(&x, &y, sizeof(T)) == 0;
    }
}

} // namespace nalvo::atomics::detail
