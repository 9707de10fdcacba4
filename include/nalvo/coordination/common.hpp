// What <nalvo/semaphore.hpp>, <nalvo/latch.hpp> and <nalvo/barrier.hpp>
// share: the wait loop on one nalvo::atomic, the steady_clock deadline of
// their *_for forms, and their precondition checks. Built on the public
// members of nalvo::atomic<T> (and the front end's deadline and abort);
// included by nothing but those three.
//
// No wake is lost across modules: every object keeps its whole state in
// itself (no static, no function-local static, nothing per module), and
// every sleep is a wait of nalvo::atomic<T>, which meets its notifier in one
// place per process whichever module either side is compiled into.
#pragma once

#include <nalvo/atomic.hpp>

#include <chrono>
#include <optional>
#include <type_traits>

#include "nalvo/atomic/deadline.hpp"
#include "nalvo/atomic/fatal.hpp"

namespace nalvo::coordination::detail {

// The untimed deadline of await().
struct no_deadline {};

// Waits until `ready(value)` holds, `value` being read from `object` with
// `order`: starts from the caller's `value` (just read), takes each next
// value from the wait that saw it change, and leaves the last value read in
// `value`. True once ready; false once `deadline` (a time point on any clock
// that atomic<T>::wait_value_until takes) has passed with the value still
// not ready. A wait returns only after the value was seen to differ from the
// one it was given, so a notify that follows a change is never missed.
template <class T, class Ready, class Deadline>
bool await(nalvo::atomic<T> const& object, T& value, Ready ready, Deadline const& deadline,
           std::memory_order order) noexcept {
    while (!ready(value)) {
        if constexpr (std::is_same_v<Deadline, no_deadline>) {
            value = object.wait_value(value, order);
        } else if (std::optional<T> const seen = object.wait_value_until(value, deadline, order)) {
            value = *seen;
        } else {
            return false; // seen still `value` at or past the deadline
        }
    }
    return true;
}

// The deadline of a *_for form, given to the same waits as the *_until
// forms: zero or negative, now (one look); else the front end's for
// wait_for (now plus `rel`, rounded up; past the clock's range,
// time_point::max(), which waits without a deadline).
template <class Rep, class Period>
std::chrono::steady_clock::time_point steady_deadline_after(std::chrono::duration<Rep, Period> const& rel) noexcept {
    if (!(rel > rel.zero())) {
        return std::chrono::steady_clock::now();
    }
    return atomics::detail::steady_deadline_after(rel).at;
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
            atomics::detail::fatal("%s: precondition violated: %s\n", call, what);
        }
    } else {
        (void)holds, (void)call, (void)what;
    }
}

} // namespace nalvo::coordination::detail
