// wait_until on clocks unlike steady_clock: an epoch far from now
// (file_clock), 32-bit counts read past half their range (signed and
// unsigned), a floating-point count. On each, for one object of each
// mechanism (int: the system's address wait where there is one; 16 bytes
// and 32 bytes: the pool's wait lists), false comes only when that clock
// reads at or past the deadline, and a notify before the deadline gives true.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>

#include <nalvo/atomic.hpp>

#include "support/expect.hpp"
#include "support/watchdog.hpp"
#include "wait_timing.hpp"

namespace nt = nalvo::test;
using namespace std::chrono_literals;

namespace {

// A millisecond clock with a count of type Rep that starts at `Base` when the
// process first reads it.
template <class Rep, long long Base>
struct offset_clock {
    using rep = Rep;
    using period = std::milli;
    using duration = std::chrono::duration<rep, period>;
    using time_point = std::chrono::time_point<offset_clock>;
    [[maybe_unused]] static constexpr bool is_steady = true;
    static time_point now() noexcept {
        static auto const start = std::chrono::steady_clock::now();
        auto const ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        return time_point(duration(static_cast<rep>(Base + ms.count())));
    }
};

// Seconds since first read, as a double.
struct double_clock {
    using rep = double;
    using period = std::ratio<1>;
    using duration = std::chrono::duration<rep, period>;
    using time_point = std::chrono::time_point<double_clock>;
    [[maybe_unused]] static constexpr bool is_steady = true;
    static time_point now() noexcept {
        static auto const start = std::chrono::steady_clock::now();
        return time_point(std::chrono::duration_cast<duration>(std::chrono::steady_clock::now() - start));
    }
};

// GetTickCount-style counts after 24.8 days (signed) and 49.7 days
// (unsigned, read past 2^31); one crossing half of the signed range.
using int32_past_half = offset_clock<std::int32_t, 1'500'000'000>;
using int32_at_half = offset_clock<std::int32_t, (1LL << 30) - 10>;
using uint32_past_half = offset_clock<std::uint32_t, 3'000'000'000LL>;

struct wide16 {
    std::uint64_t a, b;
    bool operator==(wide16 const&) const = default;
};
struct wide32 {
    std::uint64_t a, b, c, d;
    bool operator==(wide32 const&) const = default;
};
template <class T>
T value(int i) {
    if constexpr (std::is_integral_v<T>) {
        return static_cast<T>(i);
    } else {
        T v{};
        v.a = static_cast<std::uint64_t>(i);
        return v;
    }
}

template <class Clock, class T>
struct clock_case {
    using clock = Clock;
    using type = T;
};

template <class Case>
class TimedWaitOnClock : public ::testing::Test {};

using cases = ::testing::Types<
    clock_case<std::chrono::steady_clock, int>, clock_case<std::chrono::system_clock, wide16>,
    clock_case<std::chrono::file_clock, int>, clock_case<std::chrono::file_clock, wide16>,
    clock_case<std::chrono::file_clock, wide32>, clock_case<int32_past_half, int>, clock_case<int32_past_half, wide16>,
    clock_case<int32_past_half, wide32>, clock_case<int32_at_half, int>, clock_case<uint32_past_half, int>,
    clock_case<uint32_past_half, wide32>, clock_case<double_clock, int>, clock_case<double_clock, wide32>>;
TYPED_TEST_SUITE(TimedWaitOnClock, cases);

TYPED_TEST(TimedWaitOnClock, FalseOnlyAtOrPastTheDeadline) {
    using Clock = typename TypeParam::clock;
    using T = typename TypeParam::type;
    nt::watchdog const guard("a timed wait on its clock", nt::hang_limit);
    nalvo::atomic<T> object{value<T>(0)};
    for (auto const wait : {20ms, 60ms}) {
        auto const deadline = Clock::now() + wait;
        NALVO_EXPECT_FALSE(object.wait_until(value<T>(0), deadline)) << "nothing changed the value";
        NALVO_EXPECT_TRUE(Clock::now() >= deadline) << "false came before the deadline by the caller's clock";
    }
    // Deadlines in the clock's own duration type, and one already past.
    auto const own = Clock::now() + std::chrono::duration_cast<typename Clock::duration>(30ms);
    NALVO_EXPECT_FALSE(object.wait_until(value<T>(0), own));
    NALVO_EXPECT_TRUE(Clock::now() >= own);
    NALVO_EXPECT_FALSE(object.wait_until(value<T>(0), Clock::now() - 1s));
}

TYPED_TEST(TimedWaitOnClock, NotifyBeforeTheDeadlineGivesTrue) {
    using Clock = typename TypeParam::clock;
    using T = typename TypeParam::type;
    nt::watchdog const guard("a notified timed wait on its clock", nt::hang_limit);
    nalvo::atomic<T> object{value<T>(0)};
    std::atomic<int> result{-1};
    std::thread waiter([&] { result = object.wait_until(value<T>(0), Clock::now() + 1h) ? 1 : 0; });
    std::this_thread::sleep_for(20ms); // usually asleep by now; either way the result is true
    object.store(value<T>(1));
    object.notify_all();
    if (!nt::eventually([&] { return result.load() >= 0; })) {
        ADD_FAILURE() << "the notify did not end the wait; the waiter is abandoned";
        std::fflush(stdout);
        nt::fail_hung();
    }
    waiter.join();
    NALVO_EXPECT_EQ(result.load(), 1);
}

} // namespace
