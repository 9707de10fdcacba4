// Which family of members an atomic of T offers beside the generic ones, and
// the small helpers those members share.
#pragma once

#include <atomic>
#include <cstddef>
#include <type_traits>

namespace nalvo::atomics::detail {

enum class value_kind { generic, integral, floating, pointer };

template <class T>
inline constexpr value_kind kind_of =
    std::is_integral_v<T> && !std::is_same_v<T, bool> ? value_kind::integral
    : std::is_floating_point_v<T>                       ? value_kind::floating
    : std::is_pointer_v<T> && std::is_object_v<std::remove_pointer_t<T>> ? value_kind::pointer
                                                                           : value_kind::generic;

// difference_type for every pointer, as std has it; fetch_add and fetch_sub
// only for pointers to objects.
template <class T, bool = std::is_pointer_v<T>>
struct pointer_difference {};
template <class T>
struct pointer_difference<T, true> {
    using difference_type = std::ptrdiff_t;
};

// The failure order that the one-order compare-exchange forms imply.
constexpr std::memory_order failure_order_for(std::memory_order order) noexcept {
    return order == std::memory_order_acq_rel   ? std::memory_order_acquire
           : order == std::memory_order_release ? std::memory_order_relaxed
                                                : order;
}

// Integer arithmetic with the wrap-around that atomic operations promise,
// without signed overflow in the calculation.
template <class T>
constexpr T wrapping_add(T a, T b) noexcept {
    using U = std::make_unsigned_t<T>;
    return static_cast<T>(static_cast<U>(static_cast<U>(a) + static_cast<U>(b)));
}
template <class T>
constexpr T wrapping_sub(T a, T b) noexcept {
    using U = std::make_unsigned_t<T>;
    return static_cast<T>(static_cast<U>(static_cast<U>(a) - static_cast<U>(b)));
}

} // namespace nalvo::atomics::detail
