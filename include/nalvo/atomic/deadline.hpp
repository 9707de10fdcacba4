// Deadlines of the waits, read as the milliseconds a sleep may last: what the
// system's address wait and lock_pool::wait_for take.
//
// A deadline is asked sleep_ms() before every sleep: 0 once its clock reads
// at or past it, otherwise the time left in milliseconds, rounded up (so at
// least 1) and at most longest_sleep_ms. A sleep's own time-out decides
// nothing: the waiter asks again after every return, so a sleep that ends
// early only costs another sleep, and a clock that jumps is read again.
#pragma once

#include <ratio>
#include <type_traits>
#include "nalvo/atomic/chrono_core.hpp"

#include "nalvo/atomic_runtime.hpp"

namespace nalvo::atomics::detail {

// The longest single sleep: one below no_time_limit_ms, so that a long
// finite wait is never passed on as an endless one. Longer waits sleep again.
inline constexpr unsigned long longest_sleep_ms = lock_pool::no_time_limit_ms - 1;

// wait(): no deadline, so every sleep is an endless one.
struct no_deadline {
    static constexpr unsigned long sleep_ms() noexcept { return lock_pool::no_time_limit_ms; }
};

// A count of some clock period as a 128-bit integer, saturated at +-2^120:
// far beyond every reading of a 64-bit clock in any unit that the
// conversions below reach, and far enough from the 128-bit limits that the
// one subtraction made of two of them cannot overflow.
__extension__ typedef __int128 wide_count;
__extension__ typedef unsigned __int128 wide_unsigned;
inline constexpr wide_count wide_limit = wide_count{1} << 120;

template <class Rep>
constexpr wide_count saturated_wide(Rep count) noexcept {
    if constexpr (std::is_signed_v<Rep>) {
        wide_count const wide = count;
        return wide > wide_limit ? wide_limit : wide < -wide_limit ? -wide_limit : wide;
    } else {
        return count > static_cast<wide_unsigned>(wide_limit) ? wide_limit : static_cast<wide_count>(count);
    }
}

// `count` ticks of Period as a count of the finer Common period, saturated.
template <class Common, class Period, class Rep>
constexpr wide_count in_common_ticks(Rep count) noexcept {
    using factor = std::ratio_divide<Period, Common>;
    static_assert(factor::den == 1, "the common period divides every period");
    wide_count scaled;
    if (__builtin_mul_overflow(detail::saturated_wide(count), wide_count{factor::num}, &scaled) ||
        scaled > wide_limit || scaled < -wide_limit) {
        return count < Rep{} ? -wide_limit : wide_limit;
    }
    return scaled;
}

// `left` (more than 0) ticks of Period in milliseconds, rounded up, at most
// longest_sleep_ms.
template <class Period>
constexpr unsigned long ceil_sleep_ms(wide_count left) noexcept {
    using in_ms = std::ratio_divide<Period, std::milli>;
    constexpr wide_count longest = longest_sleep_ms;
    if (left > (longest * in_ms::den) / in_ms::num) {
        return longest_sleep_ms;
    }
    wide_count const ms = (left * in_ms::num + in_ms::den - 1) / in_ms::den;
    return static_cast<unsigned long>(ms < longest ? ms : longest);
}

// How long to sleep before `deadline`, reading Clock now. Exact for integer
// counts of any width, signedness and period, whatever the epoch (the
// difference is taken in 128 bits, never in the clock's own type, which
// might wrap); floating-point counts are compared as the clock itself
// compares them.
template <class Clock, class Duration>
unsigned long sleep_ms_until(std::chrono::time_point<Clock, Duration> const& deadline) noexcept {
    using now_duration = typename Clock::duration;
    using common = std::common_type_t<now_duration, Duration>;
    auto const now = Clock::now();
    if constexpr (std::is_integral_v<typename now_duration::rep> && std::is_integral_v<typename Duration::rep> &&
                  sizeof(typename now_duration::rep) <= 8 && sizeof(typename Duration::rep) <= 8) {
        using period = typename common::period;
        wide_count const end =
            detail::in_common_ticks<period, typename Duration::period>(deadline.time_since_epoch().count());
        wide_count const reading =
            detail::in_common_ticks<period, typename now_duration::period>(now.time_since_epoch().count());
        if (reading >= end) {
            return 0;
        }
        return detail::ceil_sleep_ms<period>(end - reading);
    } else {
        if (!(now < deadline)) { // a NaN deadline has passed too
            return 0;
        }
        long double const left = std::chrono::duration<long double, std::milli>(deadline - now).count();
        if (!(left < static_cast<long double>(longest_sleep_ms))) {
            return longest_sleep_ms;
        }
        auto const whole = static_cast<unsigned long>(left);
        return static_cast<long double>(whole) < left ? whole + 1 : whole; // left > 0: at least 1
    }
}

// A deadline on Clock, read again before every sleep.
template <class Clock, class Duration>
struct clock_deadline {
    std::chrono::time_point<Clock, Duration> at;
    unsigned long sleep_ms() const noexcept { return detail::sleep_ms_until(at); }
};

// steady_clock's reading now plus `rel`, rounded up to the clock's tick;
// time_point::max() when that is past the clock's range, which makes the
// wait an untimed one (it sleeps longest_sleep_ms at a time, for ever).
template <class Rep, class Period>
clock_deadline<std::chrono::steady_clock, std::chrono::steady_clock::duration> steady_deadline_after(
    std::chrono::duration<Rep, Period> const& rel) noexcept {
    using steady = std::chrono::steady_clock;
    steady::time_point const now = steady::now();
    auto const room = static_cast<long double>((steady::time_point::max() - now).count());
    if (!(std::chrono::duration<long double, steady::period>(rel).count() < room)) {
        return {steady::time_point::max()};
    }
    return {now + std::chrono::ceil<steady::duration>(rel)};
}

} // namespace nalvo::atomics::detail
