// The waiter counts that let a notify with nobody waiting return without a
// lock or a system call, and the barrier that lets that notify go without a
// fence. The front end keeps the counts (its waits count themselves in and
// out); they live here so that every module of the process reads the same
// ones. The protocol is written beside its two halves, in the front end's
// wait protocol (include/nalvo/atomic/wait.hpp).
#include "nalvo/atomic_runtime.hpp"

#include "lock_pool_internal.hpp"
#include "platform.hpp"

namespace nalvo::atomics::detail {

static_assert(waiter_count_slots == lock_pool::bucket_count, "one count per bucket");
constinit std::atomic<std::uint32_t> waiter_counts[waiter_count_slots] = {};

// 2 until the first call of flush_notifiers, then 1 or 0 for good: whether
// the system could flush is the same on every call. Relaxed: a notifier that
// reads 0 or 2 fences anyway; one that reads 1 relies only on the waiters'
// barriers, which every waiter issues whatever it read.
constinit std::atomic<unsigned char> waiters_flush_notifiers{2};

bool flush_notifiers() noexcept {
    bool const flushed = platform::flush_process_write_buffers();
    unsigned char const state = flushed ? 1 : 0;
    if (waiters_flush_notifiers.load(std::memory_order_relaxed) != state) {
        waiters_flush_notifiers.store(state, std::memory_order_relaxed);
    }
    return flushed;
}

} // namespace nalvo::atomics::detail
