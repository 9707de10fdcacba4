// What <nalvo/semaphore.hpp>, <nalvo/latch.hpp> and <nalvo/barrier.hpp>
// share: the wait loop on one nalvo::atomic, the steady_clock deadline of
// their *_for forms, and their precondition checks. Built on the public
// members of nalvo::atomic<T> only; included by nothing but those three.
//
// No wake is lost across modules: every object keeps its whole state in
// itself (no static, no function-local static, nothing per module), and
// every sleep is a wait of nalvo::atomic<T>, which meets its notifier in one
// place per process whichever module either side is compiled into.
#pragma once

#include <nalvo/atomic.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

namespace nalvo::coordination::detail {

// The untimed deadline of await().
struct no_deadline {};

// Waits until `ready(value)` holds, `value` being read from `object` with
// `order`: starts from the caller's `value` (just read), reads again after
// every wait, and leaves the last value read in `value`. True once ready;
// false once `deadline` (a time point on any clock that atomic<T>::wait_until
// takes) has passed with the value still not ready. A wait returns only
// after the value was seen to differ from the one it was given, so a
// notify that follows a change is never missed.
template <class T, class Ready, class Deadline>
bool await(nalvo::atomic<T> const& object, T& value, Ready ready, Deadline const& deadline,
           std::memory_order order) noexcept {
    while (!ready(value)) {
        if constexpr (std::is_same_v<Deadline, no_deadline>) {
            object.wait(value, order);
        } else if (!object.wait_until(value, deadline, order)) {
            return false; // seen still `value` at or past the deadline
        }
        // A value-returning wait gives this value and replaces the reload.
        value = object.load(order);
    }
    return true;
}

// steady_clock's reading now plus `rel`, rounded up to the clock's tick: the
// deadline of a *_for form, given to the same wait_until as the *_until
// forms. Zero or negative: now (one look); too long for the clock:
// time_point::max(), which wait_until treats as no deadline.
template <class Rep, class Period>
std::chrono::steady_clock::time_point steady_deadline_after(std::chrono::duration<Rep, Period> const& rel) noexcept {
    using steady = std::chrono::steady_clock;
    steady::time_point const now = steady::now();
    if (!(rel > rel.zero())) {
        return now;
    }
    std::chrono::duration<long double, steady::period> const room = steady::time_point::max() - now;
    if (!(std::chrono::duration<long double, steady::period>(rel) < room)) {
        return steady::time_point::max();
    }
    return now + std::chrono::ceil<steady::duration>(rel);
}

// A violated precondition of `call`: prints what was violated and aborts.
// Out of line and cold, so that a check is one test and a branch.
[[noreturn, gnu::cold, gnu::noinline]] inline void precondition_failed(char const* call, char const* what) noexcept {
    std::fprintf(stderr, "%s: precondition violated: %s\n", call, what);
    std::fflush(stderr);
    std::abort();
}

// The checks of the preconditions that a caller can break (counts past
// max(), negative updates, more arrivals than expected): compiled in where
// NALVO_ASSERTIONS is defined, as libstdc++'s under _GLIBCXX_ASSERTIONS.
#if defined(NALVO_ASSERTIONS)
inline constexpr bool checks_preconditions = true;
#else
inline constexpr bool checks_preconditions = false;
#endif

// Aborts with a message naming `call` unless `holds`, where checks are on.
// Usable in a constant initialiser: a check that holds calls nothing.
constexpr void expect(bool holds, char const* call, char const* what) noexcept {
    if constexpr (checks_preconditions) {
        if (!holds) {
            detail::precondition_failed(call, what);
        }
    } else {
        (void)holds, (void)call, (void)what;
    }
}

} // namespace nalvo::coordination::detail
