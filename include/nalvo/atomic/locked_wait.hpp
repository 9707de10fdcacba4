// Waits for objects whose value only the holder of their bucket may read
// (atomic<shared_ptr<T>> and atomic<weak_ptr<T>>): wait.hpp's protocol for
// the pool's wait lists, with the comparison given by the caller as a test
// that runs under the bucket's lock. The same waiter counts and wait lists,
// so detail::notify() on the same address wakes these waiters.
#pragma once

#include "nalvo/atomic/chrono_core.hpp"

#include "nalvo/atomic/bucket_guard.hpp"
#include "nalvo/atomic/deadline.hpp"
#include "nalvo/atomic/thread_sanitizer.hpp"
#include "nalvo/atomic/wait.hpp"
#include "nalvo/atomic_runtime.hpp"

namespace nalvo::atomics::detail {

// The bounded spin: true once `holds()` (called with the bucket of `object`
// held) has been false, false after wait_spin_pauses pauses. The bucket is
// taken once every pool_spin_stride pauses, as for a pool-locked object.
template <class Holds>
bool spin_while_locked_holds(void const volatile* object, Holds const& holds) noexcept {
    for (int i = 0; i < wait_spin_pauses; ++i) {
        if (i % pool_spin_stride == 0) {
            bucket_guard const guard(object);
            if (!holds()) {
                return true;
            }
        }
        detail::spin_pause();
    }
    return false;
}

// After the spin: sleeps on the wait list of the bucket of `object` until
// `holds()` is false (true) or the deadline has passed with it still true
// (false). No wake is lost, as in sleep_until_changed: the test runs under
// the bucket's lock, which lock_pool::wait_for gives up only while asleep on
// a state registered under that lock, and every change of the value is made
// under the same lock before its notify takes it. A test that found the
// value unchanged, then the clock read at the deadline, both under one hold
// of the lock, is the verdict: no change can land between them.
template <class Holds, class Deadline>
bool sleep_while_locked_holds(void const volatile* object, Holds const& holds, Deadline const& deadline) noexcept {
    counted_waiter const counted(object);
    bucket_guard const guard(object);
    void* state = nullptr;
    bool registered = false;
    bool changed = false;
    for (;;) {
        if (!holds()) {
            changed = true;
            break;
        }
        unsigned long const ms = deadline.sleep_ms();
        if (ms == 0) {
            break;
        }
        if (!registered) {
            state = lock_pool::allocate_wait_state(guard.handle(), object);
            registered = true;
        }
        detail::report_release(guard.handle());
        lock_pool::wait_for(guard.handle(), state, ms);
        detail::report_acquire(guard.handle());
    }
    if (registered) {
        lock_pool::free_wait_state(guard.handle(), state);
    }
    return changed;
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
