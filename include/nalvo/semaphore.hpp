// nalvo::counting_semaphore<LeastMaxValue> and nalvo::binary_semaphore:
// C++20's semaphores on nalvo::atomic's waits, so that one semaphore shared
// by an EXE and its DLLs never loses a wake; constant-initialisable
// (constinit globals are safe from start-up order). Header-only; link
// nalvo::atomic.
#pragma once

#include <nalvo/atomic.hpp>

#include <chrono>
#include <cstddef>

#include "nalvo/coordination/common.hpp"

namespace nalvo {

// A count of permits: release() adds, acquire() takes one, waiting while
// there is none. The count is the object's only state.
template <std::ptrdiff_t LeastMaxValue = __PTRDIFF_MAX__>
class counting_semaphore {
    static_assert(LeastMaxValue >= 0, "nalvo::counting_semaphore needs a LeastMaxValue of 0 or more");

public:
    // The largest count the semaphore may hold: LeastMaxValue itself.
    static constexpr std::ptrdiff_t max() noexcept { return LeastMaxValue; }

    // Starts with `desired` permits; requires 0 <= desired <= max() (checked
    // under NALVO_ASSERTIONS). A constant `desired` gives constant initialisation.
    constexpr explicit counting_semaphore(std::ptrdiff_t desired) noexcept : count_(desired) {
        coordination::detail::expect(desired >= 0 && desired <= max(), "nalvo::counting_semaphore",
                                     "the initial count is negative or past max()");
    }
    counting_semaphore(counting_semaphore const&) = delete;
    counting_semaphore& operator=(counting_semaphore const&) = delete;

    // Adds `update` permits, then wakes one waiter (update 1) or every waiter
    // (more: how many sleep is not known); costs no system call when nobody
    // waits. Requires 0 <= update <= max() - count (checked under
    // NALVO_ASSERTIONS). Strongly happens before every acquire that takes a
    // permit it added.
    void release(std::ptrdiff_t update = 1) noexcept {
        coordination::detail::expect(update >= 0, "nalvo::counting_semaphore::release", "update is negative");
        // Release pairs with the acquire of the compare-exchange that takes
        // a permit. Every release notifies, even one that finds permits
        // left: an earlier release's single wake may have gone to a waiter
        // that a permit-taker then beat, which still leaves sleepers on 0.
        std::ptrdiff_t const before = count_.fetch_add(update, std::memory_order_release);
        coordination::detail::expect(before <= max() - update, "nalvo::counting_semaphore::release",
                                     "update takes the count past max()");
        if (update == 1) {
            count_.notify_one();
        } else if (update > 1) {
            count_.notify_all();
        }
    }

    // Takes one permit, waiting (asleep) while there is none.
    void acquire() noexcept { (void)take(coordination::detail::no_deadline{}); }

    // Takes one permit if there is one; never waits. False: the count was 0
    // (never fails while a permit is left).
    bool try_acquire() noexcept {
        std::ptrdiff_t count = count_.load(std::memory_order_relaxed);
        while (count > 0) {
            if (count_.compare_exchange_weak(count, count - 1, std::memory_order_acquire, std::memory_order_relaxed)) {
                return true;
            }
        }
        return false;
    }

    // As acquire(), waiting at most `rel` from now on steady_clock (rounded
    // up, never down); false once it has passed with the count still 0.
    // Zero or negative: looks, never waits long. (Beyond try_acquire: a
    // timed wait.)
    template <class Rep, class Period>
    bool try_acquire_for(std::chrono::duration<Rep, Period> const& rel) noexcept {
        return take(coordination::detail::steady_deadline_after(rel));
    }

    // As acquire(), until `abs` on Clock (any clock that atomic<T>::wait_until
    // takes: steady, system, file_clock, user clocks), read again after each
    // wake; false once it reads at or past `abs` with the count still 0.
    template <class Clock, class Duration>
    bool try_acquire_until(std::chrono::time_point<Clock, Duration> const& abs) noexcept {
        return take(abs);
    }

private:
    // Takes a permit once there is one (true), or gives up at the deadline (false).
    template <class Deadline>
    bool take(Deadline const& deadline) noexcept {
        std::ptrdiff_t count = count_.load(std::memory_order_relaxed);
        for (;;) {
            if (!coordination::detail::await(
                    count_, count, [](std::ptrdiff_t seen) { return seen > 0; }, deadline, std::memory_order_relaxed)) {
                return false;
            }
            // Acquire pairs with release()'s fetch_add. A failure reloads
            // `count`: another taker won, or a release raised it.
            if (count_.compare_exchange_weak(count, count - 1, std::memory_order_acquire, std::memory_order_relaxed)) {
                return true;
            }
        }
    }

    nalvo::atomic<std::ptrdiff_t> count_;
};

// A semaphore of at most one permit.
using binary_semaphore = counting_semaphore<1>;

} // namespace nalvo
