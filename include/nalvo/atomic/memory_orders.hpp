// How the front end passes memory orders on: to the compiler's builtins, and
// from the one-order compare-exchange forms to a failure order.
#pragma once

#include <atomic>

namespace nalvo::atomics::detail {

constexpr int builtin_order(std::memory_order order) noexcept { return static_cast<int>(order); }

// The failure order that the one-order compare-exchange forms imply.
constexpr std::memory_order failure_order_for(std::memory_order order) noexcept {
    return order == std::memory_order_acq_rel   ? std::memory_order_acquire
           : order == std::memory_order_release ? std::memory_order_relaxed
                                                : order;
}

} // namespace nalvo::atomics::detail
