// Waits for objects whose value only the holder of their bucket may read
// (atomic<shared_ptr<T>> and atomic<weak_ptr<T>>): wait.hpp's spin and its
// sleep on the pool's wait lists, with the comparison given by the caller as
// a test that runs under the bucket's lock. The same waiter counts and wait lists,
// so detail::notify() on the same address wakes these waiters.
#pragma once

#include <optional>

#include "nalvo/atomic/chrono_core.hpp"

#include "nalvo/atomic/bucket_guard.hpp"
#include "nalvo/atomic/deadline.hpp"
#include "nalvo/atomic/wait.hpp"

namespace nalvo::atomics::detail {

// The spin: true once `holds()` (called with the bucket of `object` held)
// has been false, false after the spin of every wait, trying it as often
// as for a pool-locked object.
template <class Holds>
bool spin_while_locked_holds(void const volatile* object, Holds const& holds) noexcept {
    return detail::spin_until<pool_spin_stride>([object, &holds]() noexcept -> std::optional<bool> {
               bucket_guard const guard(object);
               return holds() ? std::nullopt : std::optional<bool>(true);
           })
        .has_value();
}

// After the spin: sleeps on the wait list of the bucket of `object` until
// `holds()` is false (true) or the deadline has passed with it still true
// (false): wait.hpp's sleep on the wait list, with `holds()` as its test.
template <class Holds, class Deadline>
bool sleep_while_locked_holds(void const volatile* object, Holds const& holds, Deadline const& deadline) noexcept {
    counted_waiter const counted(object);
    return detail::sleep_on_wait_list(
               object, [&holds]() noexcept { return holds() ? std::nullopt : std::optional<bool>(true); }, deadline)
        .has_value();
}

// Returns once `holds()` has been seen false.
template <class Holds>
void wait_while_locked(void const volatile* object, Holds const& holds) noexcept {
    if (!detail::spin_while_locked_holds(object, holds)) {
        detail::sleep_while_locked_holds(object, holds, no_deadline{});
    }
}

// True once `holds()` has been seen false; false once `abs` has passed on
// Clock with it still true.
template <class Holds, class Clock, class Duration>
bool wait_while_locked_until(void const volatile* object, Holds const& holds,
                             std::chrono::time_point<Clock, Duration> const& abs) noexcept {
    return detail::spin_while_locked_holds(object, holds) ||
           detail::sleep_while_locked_holds(object, holds, clock_deadline<Clock, Duration>{abs});
}

// As wait_while_locked_until, `rel` from now on steady_clock; a zero or
// negative `rel` looks once. The clock is first read after the spin, as in
// wait_for.
template <class Holds, class Rep, class Period>
bool wait_while_locked_for(void const volatile* object, Holds const& holds,
                           std::chrono::duration<Rep, Period> const& rel) noexcept {
    if (!(rel > rel.zero())) {
        bucket_guard const guard(object);
        return !holds();
    }
    return detail::spin_while_locked_holds(object, holds) ||
           detail::sleep_while_locked_holds(object, holds, detail::steady_deadline_after(rel));
}

} // namespace nalvo::atomics::detail
