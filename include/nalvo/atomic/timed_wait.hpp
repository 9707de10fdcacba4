// wait_for / wait_until for every atomic object: wait() with a deadline.
//
// The same mechanisms as wait() (nalvo/atomic/wait_notify.hpp), chosen by the
// same facts, so a timed waiter and any notifier always meet:
// 1. the same bounded spin first;
// 2. lock-free objects of 1, 2, 4 or 8 bytes: WaitOnAddress with the time
//    left, in milliseconds rounded up;
// 3. everything else: the object's wait state on its bucket's wait list,
//    slept on with lock_pool::wait_for and the time left.
// A sleep's own time-out decides nothing: after every return the value is
// read again, then the deadline's clock, and the wait ends false only when
// that clock reads at or past the deadline while the value still equals
// `old`. A sleep that returns early therefore only costs another sleep.
#pragma once

#include "nalvo/atomic/language.hpp"

#include <chrono>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "nalvo/atomic/bucket_key.hpp"
#include "nalvo/atomic/lock_free_rule.hpp"
#include "nalvo/atomic/object_ops.hpp"
#include "nalvo/atomic/value_bits.hpp"
#include "nalvo/atomic/wait_notify.hpp"
#include "nalvo/atomic_runtime.hpp"

namespace nalvo::atomics::detail {

// The longest single sleep, in milliseconds: one below no_time_limit_ms, so
// that a long finite wait is never passed on as an endless one. Longer waits
// sleep again.
inline constexpr unsigned long longest_sleep_ms = no_time_limit_ms - 1;

// How long to sleep before `deadline`, reading Clock now: 0 once the clock
// reads at or past the deadline, otherwise the time left in milliseconds,
// rounded up (so at least 1), and at most longest_sleep_ms.
template <class Clock, class Duration>
unsigned long sleep_ms_until(std::chrono::time_point<Clock, Duration> const& deadline) noexcept {
    using common = std::common_type_t<typename Clock::duration, Duration>;
    using rep = typename common::rep;
    auto const now = Clock::now();
    if constexpr (std::is_integral_v<rep>) {
        // Converting to `common` and subtracting are exact and cannot
        // overflow for times within half its range of the epoch, as every
        // clock reading is. A deadline beyond that (time_point::max() of a
        // coarse duration, say) is decided in long double without converting.
        using wide = std::chrono::duration<long double, typename common::period>;
        constexpr auto half_range = static_cast<long double>(std::numeric_limits<rep>::max() / 2);
        long double const at = wide(deadline.time_since_epoch()).count();
        if (at > half_range) {
            return longest_sleep_ms;
        }
        if (at < -half_range) {
            return 0;
        }
    }
    common const end = deadline.time_since_epoch();
    common const reading = now.time_since_epoch();
    if (reading >= end) {
        return 0;
    }
    common const left = end - reading;
    if (std::chrono::duration<long double, std::milli>(left).count() >= static_cast<long double>(longest_sleep_ms)) {
        return longest_sleep_ms;
    }
    return static_cast<unsigned long>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

// steady_clock's reading now plus `rel`, rounded up to the clock's tick;
// time_point::max() when that is past the clock's range, which makes the
// wait an untimed one (it sleeps longest_sleep_ms at a time, for ever).
template <class Rep, class Period>
std::chrono::steady_clock::time_point steady_deadline_after(std::chrono::duration<Rep, Period> const& rel) noexcept {
    using steady = std::chrono::steady_clock;
    steady::time_point const now = steady::now();
    auto const room = static_cast<long double>((steady::time_point::max() - now).count());
    if (!(std::chrono::duration<long double, steady::period>(rel).count() < room)) {
        return steady::time_point::max();
    }
    return now + std::chrono::ceil<steady::duration>(rel);
}

// After the spin: sleeps until *object has been seen to differ from `old`
// (true), or until Clock reads at or past `deadline` while it still holds
// `old` (false).
template <class T, class Clock, class Duration>
bool sleep_until_changed(T const* object, T const& old, std::chrono::time_point<Clock, Duration> const& deadline,
                         std::memory_order order) noexcept {
    if constexpr (is_natively_waitable_type<T>) {
        if (wait_on_address_t const sleep = detail::native_wait_function()) {
            for (;;) {
                unsigned long const ms = detail::sleep_ms_until(deadline);
                if (ms == 0) {
                    // One last look, after the clock: a change it finds
                    // before the deadline's verdict counts.
                    return !detail::still_holds(object, old, order);
                }
                if (!detail::native_sleep_while_holds(sleep, object, old, order, ms)) {  // ms <= longest_sleep_ms
                    return true;
                }
            }
        }
    }

    // No wake that comes before the deadline is lost, as in wait(): the
    // value is tested under the bucket's lock, and lock_pool::wait_for gives
    // the lock up only while asleep on the wait state registered under it.
    // A notifier that changes the value and then locks the bucket before our
    // test makes the test see the change; one that locks it after finds us
    // registered, asleep or about to be, and wakes us, or our sleep timed
    // out first and the test after it, under the lock, sees the change. The
    // clock is read only after a test that found `old`, under the same lock.
    // Every path leaves the loop to the one free_wait_state below: a
    // time-out never leaves the registration behind. A null state (memory
    // ran out) makes each sleep a yield: we poll until the deadline.
    bucket_guard const guard(object);
    void* const state = lock_pool::allocate_wait_state(guard.handle(), object);
    bool changed = true;
    while (detail::still_holds_locked(object, old, order)) {
        unsigned long const ms = detail::sleep_ms_until(deadline);
        if (ms == 0) {
            changed = false;
            break;
        }
        detail::pool_sleep(guard.handle(), state, ms);  // the clock decides, not the time-out
    }
    lock_pool::free_wait_state(guard.handle(), state);
    return changed;
}

// True once *object has been seen to differ from `old`; false once `abs` has
// passed on Clock with *object still holding `old`.
template <class T, class Clock, class Duration>
bool wait_until(T const* object, T old, std::chrono::time_point<Clock, Duration> const& abs,
                std::memory_order order) noexcept {
    if (detail::spin_until_changed(object, old, order)) {
        return true;
    }
    return detail::sleep_until_changed(object, old, abs, order);
}

// As wait_until, `rel` from now on steady_clock. A zero or negative `rel`
// looks once. Otherwise the clock is first read after the spin, so that a
// wait that the spin ends costs no clock reading; the deadline can only be
// later for it, never earlier.
template <class T, class Rep, class Period>
bool wait_for(T const* object, T old, std::chrono::duration<Rep, Period> const& rel,
              std::memory_order order) noexcept {
    if (!(rel > rel.zero())) {
        return !detail::still_holds(object, old, order);
    }
    if (detail::spin_until_changed(object, old, order)) {
        return true;
    }
    return detail::sleep_until_changed(object, old, detail::steady_deadline_after(rel), order);
}

} // namespace nalvo::atomics::detail
