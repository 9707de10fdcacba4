// The waiter counts that let a notify with nobody waiting return without a
// lock or a system call. The front end keeps them (its waits count
// themselves in and out); they live here so that every module of the
// process reads the same counters. The protocol is written beside its two
// halves, in the front end's wait protocol (include/nalvo/atomic/wait.hpp).
#include "nalvo/atomic_runtime.hpp"

#include "lock_pool_internal.hpp"

namespace nalvo::atomics::detail {

constinit std::atomic<std::uint32_t> waiter_counts[lock_pool::bucket_count] = {};

} // namespace nalvo::atomics::detail
