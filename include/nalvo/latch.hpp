// nalvo::latch: C++20's single-use count-down latch on nalvo::atomic's
// waits, so that one latch shared by an EXE and its DLLs never loses a
// wake, with timed waits besides; constant-initialisable (constinit globals
// are safe from start-up order). Header-only; link nalvo::atomic.
#pragma once

#include <nalvo/atomic.hpp>

#include <chrono>
#include <cstddef>

#include "nalvo/coordination/common.hpp"

namespace nalvo {

// A counter that threads count down and wait on until it reaches 0; it
// never goes back up. The counter is the object's only state.
class latch {
public:
    // The largest initial count: PTRDIFF_MAX.
    static constexpr std::ptrdiff_t max() noexcept { return __PTRDIFF_MAX__; }

    // Starts at `expected`; requires 0 <= expected (checked under
    // NALVO_ASSERTIONS). A constant `expected` gives constant initialisation.
    constexpr explicit latch(std::ptrdiff_t expected) noexcept : count_(expected) {
        coordination::detail::expect(expected >= 0, "nalvo::latch", "the initial count is negative");
    }
    latch(latch const&) = delete;
    latch& operator=(latch const&) = delete;

    // Subtracts `update`; the one that reaches 0 wakes every waiter, the
    // others wake nobody (no system call). Requires 0 <= update <= the count
    // (checked under NALVO_ASSERTIONS). Strongly happens before the return
    // of every wait that sees 0.
    void count_down(std::ptrdiff_t update = 1) noexcept { subtract(update, "nalvo::latch::count_down"); }

    // True if the count is 0 (then every count_down happened before); never waits.
    bool try_wait() const noexcept { return count_.load(std::memory_order_acquire) == 0; }

    // Returns once the count is 0, asleep until then.
    void wait() const noexcept {
        std::ptrdiff_t count = count_.load(std::memory_order_acquire);
        (void)coordination::detail::await(count_, count, reached_zero, coordination::detail::no_deadline{},
                                          std::memory_order_acquire);
    }

    // count_down(update), then wait(). The one that reaches 0 returns from
    // wait()'s first look, whose acquire orders the other count_downs
    // before its return (its own count_down releases only).
    void arrive_and_wait(std::ptrdiff_t update = 1) noexcept {
        subtract(update, "nalvo::latch::arrive_and_wait");
        wait();
    }

    // As wait(), for at most `rel` from now on steady_clock (rounded up,
    // never down): true once the count is 0, false once `rel` has passed
    // with it above 0. (Beyond C++20.)
    template <class Rep, class Period>
    bool try_wait_for(std::chrono::duration<Rep, Period> const& rel) const noexcept {
        return try_wait_until(coordination::detail::steady_deadline_after(rel));
    }

    // As wait(), until `abs` on Clock (any clock that atomic<T>::wait_until
    // takes), read again after each wake: true once the count is 0, false
    // once the clock reads at or past `abs` with it above 0. (Beyond C++20.)
    template <class Clock, class Duration>
    bool try_wait_until(std::chrono::time_point<Clock, Duration> const& abs) const noexcept {
        std::ptrdiff_t count = count_.load(std::memory_order_acquire);
        return coordination::detail::await(count_, count, reached_zero, abs, std::memory_order_acquire);
    }

private:
    static constexpr bool reached_zero(std::ptrdiff_t count) noexcept { return count == 0; }

    // Subtracts `update` for `call`; the one that reaches 0 wakes every waiter.
    void subtract(std::ptrdiff_t update, char const* call) noexcept {
        coordination::detail::expect(update >= 0, call, "update is negative");
        // Release: every count_down is in the release sequence that the
        // waiters' acquire load of 0 reads from (each one an RMW).
        std::ptrdiff_t const after = count_.fetch_sub(update, std::memory_order_release) - update;
        coordination::detail::expect(after >= 0, call, "update is more than the count");
        if (after == 0 && update > 0) {
            count_.notify_all();
        }
    }

    nalvo::atomic<std::ptrdiff_t> count_;
};

} // namespace nalvo
