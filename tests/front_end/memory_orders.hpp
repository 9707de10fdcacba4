// The memory orders each kind of operation takes, for the one-thread suites.
#pragma once

#include <atomic>

namespace nalvo::test {

// A store only writes, so the standard forbids consume, acquire and acq_rel for it; adding one
// here would make a store that uses it undefined.
inline constexpr std::memory_order store_orders[] = {std::memory_order_relaxed, std::memory_order_release,
                                                     std::memory_order_seq_cst};
// Release and acq_rel are absent because a load writes nothing that it could publish.
inline constexpr std::memory_order load_orders[] = {std::memory_order_relaxed, std::memory_order_consume,
                                                    std::memory_order_acquire, std::memory_order_seq_cst};
// All six enumerators, so an entry may be invalid for a plain load or store.
inline constexpr std::memory_order all_orders[] = {std::memory_order_relaxed, std::memory_order_consume,
                                                   std::memory_order_acquire, std::memory_order_release,
                                                   std::memory_order_acq_rel, std::memory_order_seq_cst};
// Consume is the one order left out.
inline constexpr std::memory_order rmw_orders[] = {std::memory_order_relaxed, std::memory_order_acquire,
                                                   std::memory_order_release, std::memory_order_acq_rel,
                                                   std::memory_order_seq_cst};

} // namespace nalvo::test
