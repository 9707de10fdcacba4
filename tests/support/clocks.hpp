// Clocks unlike steady_clock, for the timed waits' tests: 32-bit counts
// read past half their range (signed and unsigned) and a floating-point
// count; each is steady, derived from steady_clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <ratio>

namespace nalvo::test {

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

} // namespace nalvo::test
