// wait / notify_one / notify_all for every atomic object.
//
// Which mechanism an object uses depends only on facts that are the same for
// every thread of the process, so a waiter and its notifier always meet:
//  - its type (the lock-free rule, sizeof(T)), and
//  - whether libnalvo_atomic published the system's address-wait functions
//    (decided once per process, final when the published flag reads 0).
//
// 1. Every wait first re-reads the value for a short, bounded spin.
// 2. Lock-free objects of 1, 2, 4 or 8 bytes then sleep in the system's
//    WaitOnAddress on the object itself; notifiers call WakeByAddress*.
// 3. Everything else (16-byte and pool-locked objects, and every object when
//    the system functions are missing) sleeps on the wait list of the object's
//    bucket: lock the bucket, register, test the value under the lock, wait,
//    unregister, unlock. Notifiers lock the same bucket to notify.
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>

#include "nalvo/atomic/bucket_key.hpp"
#include "nalvo/atomic/lock_free_rule.hpp"
#include "nalvo/atomic/object_ops.hpp"
#include "nalvo/atomic/pool_ops.hpp"
#include "nalvo/atomic/thread_sanitizer.hpp"
#include "nalvo/atomic/value_bits.hpp"
#include "nalvo/atomic_runtime.hpp"

namespace nalvo::atomics::detail {

// How many times a waiter re-reads the value, with a pause between reads,
// before it goes to sleep. Measured with a two-thread ping-pong through
// atomic<int> on two cores of an AMD EPYC (one pause: 26 ns), round trip:
//   pauses      0      16     64     256    1024
//   Wine      13 us   3.4    0.46   0.22   0.22
//   host      23 us   17     4.1    0.45   0.47
// 256 is where the partner's answer is caught without a sleep and a wake;
// more buys nothing. It bounds what a waiter that must sleep burns: about
// 7 us here (about 10 us where a pause takes 140 cycles).
inline constexpr int wait_spin_pauses = 256;
// Pauses between two reads of a pool-locked object in the spin (see wait()).
// Reading it on every pause made the ping-pong of a 32-byte object take
// 3.3 us (host) and 4.0 us (Wine); every 16th: 0.60 and 0.66 us.
inline constexpr int pool_spin_stride = 16;

// The system's WaitOnAddress, or null when the process has none (always on
// the host build). After the first call every thread sees the same answer.
inline wait_on_address_t native_wait_function() noexcept {
    // Acquire pairs with the look-up's release store of 0: the pointers
    // read after it are final.
    if (wait_functions_once_flag.load(std::memory_order_acquire) != 0) {
        initialize_wait_functions();
    }
    return wait_on_address;
}

// True while `object` still holds `old` (padding ignored). Lock-free objects
// may be read at any time; a pool-locked one only under its bucket.
template <class T>
inline bool still_holds(T const* object, T const& old, std::memory_order order) noexcept {
    return detail::same_value(ops<T>::load(object, order), old);
}
template <class T>
inline bool still_holds_locked(T const* object, T const& old, std::memory_order order) noexcept {
    if constexpr (is_lock_free_type<T>) {
        return detail::still_holds(object, old, order);
    } else {
        (void)order;
        return detail::same_value(pool_ops<T>::read_locked(object), old);
    }
}

// The spin's read: true when *object may still hold `old`. A 16-byte load is
// a cmpxchg16b, a write to the very line that the notifier will store to, so
// the spin reads the halves without writing and confirms a change with the
// real load before it is believed (a torn read may look changed).
template <class T>
inline bool may_still_hold(T const* object, T const& old, std::memory_order order) noexcept {
    if constexpr (sizeof(T) == 16 && is_lock_free_type<T>) {
        if (detail::same_value(std::bit_cast<T>(detail::peek_16(object)), old)) {
            return true;
        }
    }
    return detail::still_holds(object, old, order);
}

inline void spin_pause() noexcept { __builtin_ia32_pause(); }

// The bounded spin before a sleep: true once *object has been seen to
// differ from `old`, false after wait_spin_pauses pauses without a change.
template <class T>
bool spin_until_changed(T const* object, T const& old, std::memory_order order) noexcept {
    // A pool-locked object is read under its bucket's lock, which a spin
    // would otherwise take on every pause, in the way of the very store it
    // waits for: it reads once every pool_spin_stride pauses instead.
    constexpr int stride = is_lock_free_type<T> ? 1 : pool_spin_stride;
    for (int i = 0; i < wait_spin_pauses; ++i) {
        if (i % stride == 0 && !detail::may_still_hold(object, old, order)) {
            return true;
        }
        detail::spin_pause();
    }
    return false;
}

// What the system's sleep and lock_pool::wait_for read as "no time limit".
inline constexpr unsigned long no_time_limit_ms = 0xffff'ffffUL;

// One native sleep, for at most `ms` milliseconds, while *object holds
// `old`: false at once, without sleeping, when it differs; true after the
// sleep (woken, timed out or spuriously: the caller looks again).
// The system compares the bytes and sleeps atomically with respect to wakes
// at this address, so a store and wake that follow our read either change
// the bytes first or wake us. The bytes given are the ones just read,
// padding included, kept as the word that was loaded: a T copied from them
// may carry other padding (the compiler writes only the members), and old's
// padding may differ too; sleeping on bytes the object does not hold returns
// at once, for ever.
template <class T>
bool native_sleep_while_holds(wait_on_address_t sleep, T const* object, T const& old, std::memory_order order,
                              unsigned long ms) noexcept {
    word_t<T> seen = __atomic_load_n(detail::word_of(object), detail::builtin_order(order));
    if (!detail::same_value(detail::value_of<T>(seen), old)) {
        return false;
    }
    sleep(const_cast<T*>(object), &seen, sizeof(T), static_cast<std::uint32_t>(ms));
    return true;
}

// One sleep on a wait state, for at most `ms` milliseconds, with `bucket`
// held on entry and on return (given up while asleep, inside the DLL, which
// ThreadSanitizer is told here). The caller tests the value again.
inline void pool_sleep(void* bucket, void* state, unsigned long ms) noexcept {
    detail::report_release(bucket);
    if (ms == no_time_limit_ms) {
        lock_pool::wait(bucket, state);
    } else {
        lock_pool::wait_for(bucket, state, ms);
    }
    detail::report_acquire(bucket);
}

// Returns once *object has been seen to differ from `old`.
template <class T>
void wait(T const* object, T old, std::memory_order order) noexcept {
    if (detail::spin_until_changed(object, old, order)) {
        return;
    }

    if constexpr (is_natively_waitable_type<T>) {
        if (wait_on_address_t const sleep = detail::native_wait_function()) {
            while (detail::native_sleep_while_holds(sleep, object, old, order, no_time_limit_ms)) {
            }
            return;
        }
    }

    // No wake is lost: the value is tested under the bucket's lock, and
    // wait() gives that lock up only while asleep on the wait state, which
    // was registered under the same lock. A notifier changes the value first
    // (for a lock-free object outside the lock), then takes this lock to
    // notify: if it gets the lock before our test, our test sees its change
    // (its unlock happens before our lock); if after, we are registered and
    // asleep or about to be, and its notify wakes us.
    // A null wait state (memory ran out) makes wait() a yield: we poll.
    bucket_guard const guard(object);
    void* const state = lock_pool::allocate_wait_state(guard.handle(), object);
    while (detail::still_holds_locked(object, old, order)) {
        detail::pool_sleep(guard.handle(), state, no_time_limit_ms);
    }
    lock_pool::free_wait_state(guard.handle(), state);
}

// Wakes one (or every) thread in wait() on `object`. Call it after the store
// that the waiters are to see.
template <class T>
void notify(T const* object, bool all) noexcept {
    if constexpr (is_natively_waitable_type<T>) {
        if (detail::native_wait_function() != nullptr) {
            // Set together with wait_on_address, final once it was read.
            (all ? wake_by_address_all : wake_by_address_single)(const_cast<T*>(object));
            return;
        }
    }
    bucket_guard const guard(object);
    if (all) {
        lock_pool::notify_all(guard.handle(), object);
    } else {
        lock_pool::notify_one(guard.handle(), object);
    }
}

} // namespace nalvo::atomics::detail
