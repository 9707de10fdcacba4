// The one wait protocol, behind every wait of every atomic object (wait,
// wait_for, wait_until, the wait_value forms and the predicate waits), and
// notify_one / notify_all. Each wait returns the value whose change ended it,
// as it read it; wait() and the timed waits drop it. wait() is the timed
// sleep with no deadline (no_deadline): the same code, with the time checks
// folded away. A predicate wait is a loop of value waits, each from the
// value the last one returned.
//
// Which mechanism an object uses depends only on facts that are the same for
// every thread of the process, so a waiter and its notifier always meet:
//  - its type (the lock-free rule, sizeof(T)), and
//  - whether libnalvo_atomic published the system's address-wait functions
//    (decided once per process, final when the published flag reads 0).
//
// 1. Every wait first re-reads the value for a short, bounded spin, which
//    gives the processor away between its later reads.
// 2. Lock-free objects of 1, 2, 4 or 8 bytes then sleep in the system's
//    WaitOnAddress on the object itself; notifiers call WakeByAddress*.
// 3. Everything else (16-byte and pool-locked objects, and every object when
//    the system functions are missing) sleeps on the wait list of the object's
//    bucket: lock the bucket, test the value under the lock, register, sleep,
//    unregister, unlock. Notifiers lock the same bucket to notify.
// A timed wait returns false only when its deadline's clock has read at or
// past the deadline and a look at the value after that reading still found
// `old`: a change made before the verdict always counts.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <type_traits>
#include "nalvo/atomic/chrono_core.hpp"

#include "nalvo/atomic/bucket_guard.hpp"
#include "nalvo/atomic/deadline.hpp"
#include "nalvo/atomic/lock_free_rule.hpp"
#include "nalvo/atomic/machine_words.hpp"
#include "nalvo/atomic/operations.hpp"
#include "nalvo/atomic/padding.hpp"
#include "nalvo/atomic/pool_operations.hpp"
#include "nalvo/atomic/processor.hpp"
#include "nalvo/atomic/thread_sanitizer.hpp"
#include "nalvo/atomic_runtime.hpp"

namespace nalvo::atomics::detail {

// How a waiter spends the time before it sleeps. First wait_spin_pauses
// reads of the value with a pause between them, for a partner's prompt
// answer; then wait_spin_yields reads with the processor given away between
// them, so that a partner that is ready to run on the same processor runs (a
// spin of pauses alone would hold the very processor it needs). Together
// they last about as long as a sleep and a wake would take, the bound on
// what a waiter that must sleep spends first; on a busy machine a yield
// may give the processor away for a whole time slice, so the yields also
// end once wait_spin_ticks of the time-stamp counter have passed since the
// spin began (about 20 us at 2.6 GHz; the measurements: docs/decisions.md).
inline constexpr int wait_spin_pauses = 16;
inline constexpr int wait_spin_yields = 16;
inline constexpr unsigned long long wait_spin_ticks = 50'000;
// Pauses between two reads of a pool-locked object in the spin (see
// spin_until_changed): each read takes the bucket's lock, in the way of the
// store it waits for (the measurements: docs/decisions.md).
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

// The value of `object` if it differs from `old` (padding ignored); nothing
// while it still holds `old`. Lock-free objects may be read at any time; a
// pool-locked one only under its bucket.
template <class T>
constexpr std::optional<T> value_if_changed(T const* object, T const& old, std::memory_order order) noexcept {
    T const now = operations<T>::read(object, order);
    if (detail::same_value(now, old)) {
        return std::nullopt;
    }
    return now;
}
template <class T>
inline std::optional<T> value_if_changed_locked(T const* object, T const& old, std::memory_order order) noexcept {
    if constexpr (is_lock_free_type<T>) {
        return detail::value_if_changed(object, old, order);
    } else {
        (void)order;
        T const now = pool_operations<T>::read_locked(object);
        if (detail::same_value(now, old)) {
            return std::nullopt;
        }
        return now;
    }
}

// The spin's read: as value_if_changed. A 16-byte load is a cmpxchg16b, a
// write to the very line that the notifier will store to, so the spin reads
// the halves without writing and confirms a change with the real load
// before it is believed (a torn read may look changed, and only the real
// load has the acquire that the caller asked for).
template <class T>
inline std::optional<T> spin_read(T const* object, T const& old, std::memory_order order) noexcept {
    if constexpr (is_double_word<T> && is_lock_free_type<T>) {
        if (detail::same_value(detail::value_of<T>(detail::peek_16(object)), old)) {
            return std::nullopt;
        }
    }
    return detail::value_if_changed(object, old, order);
}

// The bounded spin before a sleep: the first value that `read()` returns
// (a std::optional: the value once it has been seen to change), or nothing
// after wait_spin_pauses pauses and wait_spin_yields yields (or
// wait_spin_ticks) without one. `read` is tried every `Stride` pauses.
// Inlined into each caller, which is the function that the waits call.
template <int Stride, class Read>
[[gnu::always_inline]] inline auto spin_until(Read const& read) noexcept -> decltype(read()) {
    unsigned long long const start = __builtin_ia32_rdtsc();
    for (int i = 0; i < wait_spin_pauses; ++i) {
        if (i % Stride == 0) {
            if (auto seen = read()) { // model: spin_until_changed
                return seen;
            }
        }
        detail::spin_pause();
    }
    for (int i = 0; i < wait_spin_yields && __builtin_ia32_rdtsc() - start < wait_spin_ticks; ++i) {
        if (auto seen = read()) {
            return seen;
        }
        detail::yield_processor();
    }
    return std::nullopt;
}

// The spin of a wait on *object: the value once seen to differ from `old`.
template <class T>
std::optional<T> spin_until_changed(T const* object, T const& old, std::memory_order order) noexcept {
    // A pool-locked object is read under its bucket's lock, which a spin
    // would otherwise take on every pause, in the way of the very store it
    // waits for: it reads once every pool_spin_stride pauses instead.
    constexpr int stride = is_lock_free_type<T> ? 1 : pool_spin_stride;
    return detail::spin_until<stride>(
        [object, &old, order]() noexcept { return detail::spin_read(object, old, order); });
}

// One native sleep, for at most `ms` milliseconds, while *object holds
// `old`: the value at once, without sleeping, when it differs; nothing after
// the sleep (woken, timed out or spuriously: the caller looks again).
// The system compares the bytes and sleeps atomically with respect to wakes
// at this address, so a store and wake that follow our read either change
// the bytes first or wake us. The bytes given are the ones just read,
// padding included, kept as the word that was loaded: a T copied from them
// may carry other padding (the compiler writes only the members), and old's
// padding may differ too; sleeping on bytes the object does not hold returns
// at once, for ever.
template <class T>
std::optional<T> native_sleep_while_holds(wait_on_address_t sleep, T const* object, T const& old,
                                          std::memory_order order, unsigned long ms) noexcept {
    word_t<T> seen = detail::load_word(object, order); // model: seen
    T const now = detail::value_of<T>(seen);
    if (!detail::same_value(now, old)) {
        return now;
    }
    sleep(const_cast<T*>(object), &seen, sizeof(T), static_cast<std::uint32_t>(ms)); // model: WaitOnAddress, asleep
    return std::nullopt;
}

// The waiter count that notifies of `object` read first. Every address of a
// bucket shares its count, on either mechanism.
inline std::atomic<std::uint32_t>& waiter_count_of(void const volatile* object) noexcept {
    return waiter_counts[detail::bucket_key(object) % lock_pool::bucket_count];
}

// A notify with nobody counted in skips the wake, and no wake is lost:
//   waiter:   count += 1;   fence(seq_cst) [W];  read the value (then sleep)
//   notifier: store value;  fence(seq_cst) [N];  read the count (0: skip)
// W and N are ordered in the single total order of seq_cst fences. If W
// comes first, the notifier's read of the count sees the waiter's 1 (or a
// later value, which includes it until the waiter has returned), so it
// wakes. If N comes first, the waiter's read of the value sees the store (or
// a later one), so it does not sleep on `old`. On x86-64 each fence is a
// full barrier (the waiter's locked add is one already): neither side's read
// can pass its own earlier write. Each is written as the locked instruction
// itself (full_barrier): what GCC makes of a seq_cst fence, and cheaper than
// the mfence that Clang makes of it. The waiter counts itself in for the
// whole of its sleeping part, out on every return (woken, changed, timed out), so
// a timed wait's end cannot leave a stale 1 behind, only a wake skipped for
// nobody; a thread ended by process exit while counted in leaves its 1,
// which costs later notifies the slow path and nothing else.
// Both sides fence: an asymmetric barrier on the waiter's side would put an
// unbounded cost on its way to sleep (docs/decisions.md).
// ThreadSanitizer does not model fences (GCC rejects them there): in its
// builds both sides use seq_cst read-modify-writes of the count instead,
// which order the same two ways (the notifier's, if first in the count's
// order, heads a release sequence that the waiter's acquires).
inline void waiter_fence() noexcept {
#if !defined(NALVO_ATOMIC_REPORT_TO_TSAN)
    detail::full_barrier();
#endif
}
inline bool nobody_waits(void const volatile* object) noexcept {
    std::atomic<std::uint32_t>& count = detail::waiter_count_of(object);
#if defined(NALVO_ATOMIC_REPORT_TO_TSAN)
    return count.fetch_add(0, std::memory_order_seq_cst) == 0;
#else
    detail::full_barrier();                            // N, after the caller's store
    return count.load(std::memory_order_relaxed) == 0; // model: load(COUNT)
#endif
}

class counted_waiter {
public:
    explicit counted_waiter(void const volatile* object) noexcept : count_(detail::waiter_count_of(object)) {
        count_.fetch_add(1, std::memory_order_seq_cst); // model: count_in
        detail::waiter_fence();                         // W
    }
    counted_waiter(counted_waiter const&) = delete;
    counted_waiter& operator=(counted_waiter const&) = delete;
    ~counted_waiter() { count_.fetch_sub(1, std::memory_order_relaxed); } // model: count_out

private:
    std::atomic<std::uint32_t>& count_;
};

// The sleep on the wait list of the bucket of `object`: the first value
// that `test()` returns (a std::optional, called with the bucket held: the
// value once it has been seen to change), or what it returns for the last
// look once the deadline has passed. The caller has counted itself in.
template <class Test, class Deadline>
[[gnu::always_inline]] inline auto sleep_on_wait_list(void const volatile* object, Test const& test,
                                                      Deadline const& deadline) noexcept -> decltype(test()) {
    // No wake is lost: the value is tested under the bucket's lock, and
    // lock_pool::wait_for gives that lock up only while asleep on the wait
    // state, which was registered under the same lock. A notifier changes
    // the value first (for a lock-free object outside the lock), then takes
    // this lock to notify: if it gets the lock before our test, our test sees
    // its change (its unlock happens before our lock); if after, we are
    // registered and asleep or about to be, and its notify wakes us, or our
    // sleep timed out first and the test after it, under the lock, sees the
    // change. A 16-byte store takes no lock, so it may land between the test
    // and the clock's reading: the last look after the clock sees it.
    // The state is registered before the first sleep, under the lock held
    // since the test, so a wait that never sleeps registers nothing; every
    // path leaves the loop to the one free_wait_state. A null state (memory
    // ran out) makes each sleep a yield: we poll.
    bucket_guard const guard(object); // model: lock, unlock
    void* state = nullptr;
    bool registered = false;
    decltype(test()) seen;
    for (;;) {
        seen = test(); // model: still_holds_locked
        if (seen) {
            break;
        }
        unsigned long const ms = deadline.sleep_ms(); // model: sleep_ms
        if (ms == 0) {
            seen = test(); // model: the last look
            break;
        }
        if (!registered) {
            state = lock_pool::allocate_wait_state(guard.handle(), object); // model: allocate_wait_state
            registered = true;
        }
        // Inside the DLL the bucket is given up while asleep, which
        // ThreadSanitizer is told here.
        detail::report_release(guard.handle());
        lock_pool::wait_for(guard.handle(), state, ms); // model: wait_for, asleep
        detail::report_acquire(guard.handle());
    }
    if (registered) {
        lock_pool::free_wait_state(guard.handle(), state); // model: free_wait_state
    }
    return seen;
}

// After the spin: sleeps until *object has been seen to differ from `old`
// (returns the value seen), or until the deadline has passed with it still
// holding `old` (nothing).
template <class T, class Deadline>
std::optional<T> sleep_until_changed(T const* object, T const& old, Deadline const& deadline,
                                     std::memory_order order) noexcept {
    counted_waiter const counted(object);
    if constexpr (is_natively_waitable_type<T>) {
        if (wait_on_address_t const sleep = detail::native_wait_function()) {
            for (;;) {
                unsigned long const ms = deadline.sleep_ms(); // model: sleep_ms
                if (ms == 0) {
                    return detail::value_if_changed(object, old, order); // the last look, after the clock
                }
                if (std::optional<T> seen = detail::native_sleep_while_holds(sleep, object, old, order, ms)) {
                    return seen;
                }
            }
        }
    }

    return detail::sleep_on_wait_list(
        object, [object, &old, order]() noexcept { return detail::value_if_changed_locked(object, old, order); },
        deadline);
}

// Reached only by a wait in a constant expression that would block for
// ever: not constexpr, so that the expression is not a constant one.
inline void untimed_wait_on_an_unchanging_value_in_a_constant_expression() noexcept {}

// The spin, then the sleep until `make_deadline()`, made after the spin, so
// that a wait the spin ends costs no clock reading: the value seen to differ
// from `old`, or nothing once the deadline passed with *object holding `old`.
// During constant evaluation nothing else runs, so a value equal to `old`
// stays: a timed wait ends as if at its deadline, an untimed one is not a
// constant expression.
template <class T, class MakeDeadline>
constexpr std::optional<T> wait_changed(T const* object, T const& old, std::memory_order order,
                                        MakeDeadline make_deadline) noexcept {
    if (std::is_constant_evaluated()) {
        std::optional<T> seen = detail::value_if_changed(object, old, order);
        if (!seen.has_value() && std::is_same_v<decltype(make_deadline()), no_deadline>) {
            detail::untimed_wait_on_an_unchanging_value_in_a_constant_expression();
        }
        return seen;
    }
    if (std::optional<T> seen = detail::spin_until_changed(object, old, order)) {
        return seen;
    }
    return detail::sleep_until_changed(object, old, make_deadline(), order);
}

// Returns the value of *object once it has been seen to differ from `old`.
template <class T>
constexpr T wait_value(T const* object, T old, std::memory_order order) noexcept {
    // Member calls, not `*`: an operator looks into T's associated classes.
    return detail::wait_changed(object, old, order, [] { return no_deadline{}; }).operator*();
}

// The value once *object has been seen to differ from `old`; nothing once
// `abs` has passed on Clock with *object still holding `old`.
template <class T, class Clock, class Duration>
constexpr std::optional<T> wait_value_until(T const* object, T old, std::chrono::time_point<Clock, Duration> const& abs,
                                            std::memory_order order) noexcept {
    return detail::wait_changed(object, old, order, [&abs] { return clock_deadline<Clock, Duration>{abs}; });
}

// As wait_value_until, `rel` from now on steady_clock. A zero or negative
// `rel` looks once, without spinning or sleeping. Otherwise the clock is
// first read after the spin; the deadline can only be later for it, never
// earlier.
template <class T, class Rep, class Period>
constexpr std::optional<T> wait_value_for(T const* object, T old, std::chrono::duration<Rep, Period> const& rel,
                                          std::memory_order order) noexcept {
    if (!(rel > rel.zero())) {
        return detail::value_if_changed(object, old, order);
    }
    return detail::wait_changed(object, old, order, [&rel] { return detail::steady_deadline_after(rel); });
}

// wait, wait_until, wait_for: the value waits, their value dropped.
template <class T>
constexpr void wait(T const* object, T old, std::memory_order order) noexcept {
    (void)detail::wait_value(object, old, order);
}
template <class T, class Clock, class Duration>
constexpr bool wait_until(T const* object, T old, std::chrono::time_point<Clock, Duration> const& abs,
                          std::memory_order order) noexcept {
    return detail::wait_value_until(object, old, abs, order).has_value();
}
template <class T, class Rep, class Period>
constexpr bool wait_for(T const* object, T old, std::chrono::duration<Rep, Period> const& rel,
                        std::memory_order order) noexcept {
    return detail::wait_value_for(object, old, rel, order).has_value();
}

// The predicate waits' callable: called with a T, its result taken as bool.
template <class Pred, class T>
concept wait_predicate = std::is_invocable_r_v<bool, Pred&, T const&>;
template <class Pred, class T>
inline constexpr bool nothrow_predicate = std::is_nothrow_invocable_r_v<bool, Pred&, T const&>;

// From `seen`, the first value for which `pred` is true: each value it
// rejects is passed to `wait_from`, a value wait from it, whose result is
// tested next; nothing once a wait_from returns nothing (its deadline).
// No wake is lost: each value wait returns once the object differs from
// the value last tested, however the change and its notify fall around the
// test. `pred` runs here, between value waits: never under a bucket lock.
template <class T, class Pred, class WaitFrom>
constexpr std::optional<T> first_accepted(T seen, Pred& pred, WaitFrom wait_from) noexcept(nothrow_predicate<Pred, T>) {
    while (!pred(static_cast<T const&>(seen))) {
        std::optional<T> next = wait_from(seen);
        if (!next.has_value()) {
            return next;
        }
        seen = next.operator*();
    }
    return seen;
}

// The first value of *object (read, then waited for) for which `pred` is true.
template <class T, class Pred>
constexpr T wait_with_predicate(T const* object, Pred& pred,
                                std::memory_order order) noexcept(nothrow_predicate<Pred, T>) {
    return detail::first_accepted(
               operations<T>::read(object, order), pred,
               [object, order](T const& from) { return std::optional<T>(detail::wait_value(object, from, order)); })
        .
        operator*();
}

// As wait_with_predicate; nothing once `abs` has passed on Clock with no
// accepted value seen.
template <class T, class Pred, class Clock, class Duration>
constexpr std::optional<T> wait_with_predicate_until(T const* object, Pred& pred,
                                                     std::chrono::time_point<Clock, Duration> const& abs,
                                                     std::memory_order order) noexcept(nothrow_predicate<Pred, T>) {
    return detail::first_accepted(operations<T>::read(object, order), pred, [object, &abs, order](T const& from) {
        return detail::wait_value_until(object, from, abs, order);
    });
}

// As wait_with_predicate_until, `rel` from now on steady_clock: the clock is
// first read once the first value read is rejected. A zero or negative
// `rel` tests that value alone.
template <class T, class Pred, class Rep, class Period>
constexpr std::optional<T> wait_with_predicate_for(T const* object, Pred& pred,
                                                   std::chrono::duration<Rep, Period> const& rel,
                                                   std::memory_order order) noexcept(nothrow_predicate<Pred, T>) {
    T const first = operations<T>::read(object, order);
    if (pred(first)) {
        return first;
    }
    if (!(rel > rel.zero()) || std::is_constant_evaluated()) {
        return std::nullopt; // (during constant evaluation the value stays)
    }
    auto const deadline = detail::steady_deadline_after(rel);
    auto const wait_from = [object, &deadline, order](T const& from) {
        return detail::wait_value_until(object, from, deadline.at, order);
    };
    std::optional<T> const next = wait_from(first); // `first` is tested already
    if (!next.has_value()) {
        return next;
    }
    return detail::first_accepted(next.operator*(), pred, wait_from);
}

// Wakes one (or every) thread waiting on `object`. Call it after the store
// that the waiters are to see.
template <class T>
void notify_waiters(T const* object, bool all) noexcept {
    if (__builtin_expect(detail::nobody_waits(object), 1)) { // the common case: nobody asleep
        return;
    }
    if constexpr (is_natively_waitable_type<T>) {
        if (detail::native_wait_function() != nullptr) {
            // Set together with wait_on_address, final once it was read.
            (all ? wake_by_address_all : wake_by_address_single)(const_cast<T*>(object)); // model: wake
            return;
        }
    }
    bucket_guard const guard(object); // model: lock, unlock
    if (all) {
        lock_pool::notify_all(guard.handle(), object); // model: wake
    } else {
        lock_pool::notify_one(guard.handle(), object); // model: wake
    }
}

// notify_waiters, which during constant evaluation has no thread to wake.
template <class T>
constexpr void notify(T const* object, bool all) noexcept {
    if (!std::is_constant_evaluated()) {
        detail::notify_waiters(object, all);
    }
}

} // namespace nalvo::atomics::detail
