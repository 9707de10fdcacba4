// The waiter counts that let a notify with nobody waiting return without a
// lock or a system call, and the choice of who orders a notifier's store
// before its read of them. The front end keeps the counts (its waits count
// themselves in and out); they live here so that every module of the
// process reads the same counters and makes the same choice. The protocol
// is written beside its two halves, in the front end's wait protocol
// (include/nalvo/atomic/wait.hpp).
#include "nalvo/atomic_runtime.hpp"

#include "lock_pool_internal.hpp"
#include "platform.hpp"

namespace nalvo::atomics::detail {

static_assert(waiter_count_slots == lock_pool::bucket_count, "one count per bucket");
constinit std::atomic<std::uint32_t> waiter_counts[waiter_count_slots] = {};

namespace {
constexpr unsigned char notifiers_fence = 0;
constexpr unsigned char waiters_flush = 1;
constexpr unsigned char flush_unchosen = 2;
} // namespace

// Leaves flush_unchosen once, by the first chooser's compare-exchange, so
// that no thread acts on another answer. Release there, acquire in readers:
// a flush follows the platform's preparation for it.
constinit std::atomic<unsigned char> waiters_flush_stores{flush_unchosen};

unsigned char flush_stores() noexcept {
    unsigned char state = waiters_flush_stores.load(std::memory_order_acquire);
    if (state == flush_unchosen) {
        unsigned char const chosen = platform::enable_store_flush() ? waiters_flush : notifiers_fence;
        if (waiters_flush_stores.compare_exchange_strong(state, chosen, std::memory_order_acq_rel,
                                                         std::memory_order_acquire)) {
            state = chosen;
        }
    }
    if (state == waiters_flush) {
        platform::flush_process_stores();
    }
    return state;
}

} // namespace nalvo::atomics::detail
