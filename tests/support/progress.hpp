// A counter that threads raise and other threads wait on. Waiting spins
// briefly, so that two threads on running cores meet within nanoseconds,
// then sleeps: a waiter never burns the time slices that a descheduled
// partner needs on a loaded machine, and is woken as soon as it may go on.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace nalvo::test {

class progress {
public:
    // Long enough for a running partner to answer (well under a millisecond
    // of pause instructions), short enough not to eat a loaded core's time.
    static constexpr int spin_limit = 4096;

    int load() const { return value_.load(std::memory_order_acquire); }

    // Sets the count to `value` (callers of publish must not race with each
    // other), or raises it by one (any thread), and wakes the waiters.
    void publish(int value) {
        value_.store(value, std::memory_order_seq_cst);
        wake_sleepers();
    }
    void add() {
        value_.fetch_add(1, std::memory_order_seq_cst);
        wake_sleepers();
    }

    // Returns once the count is at least `value`.
    void await(int value) {
        for (int spins = 0; spins < spin_limit; ++spins) {
            if (load() >= value) {
                return;
            }
#if defined(__x86_64__)
            __builtin_ia32_pause(); // _mm_pause without <immintrin.h>, a second's parse per unit
#endif
        }
        sleepers_.fetch_add(1, std::memory_order_seq_cst);
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return value_.load(std::memory_order_seq_cst) >= value; });
        }
        sleepers_.fetch_sub(1, std::memory_order_relaxed);
    }

private:
    void wake_sleepers() {
        // The count's seq_cst change comes before this seq_cst load of
        // sleepers; await() raises sleepers before its seq_cst load of the
        // count. So either that load sees the new count, or we see the
        // sleeper and wake it under the mutex that it tests the count under.
        if (sleepers_.load(std::memory_order_seq_cst) != 0) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
            }
            wake_.notify_all();
        }
    }

    std::atomic<int> value_{0};
    std::atomic<int> sleepers_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
};

} // namespace nalvo::test
