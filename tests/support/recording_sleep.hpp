// The lowest timed sleeps below the front end, seen by the tests: the sleep
// seam's substitute (recording_sleep.cpp: the condition variable's sleep,
// platform::sleep) and, on Windows, the recording look-up's WaitOnAddress
// (front_end_wait/lookup_recording.cpp) log what each call asks for here and
// let a hook decide how it ends. Everything above them is the product's code.
#pragma once

#include <atomic>

namespace nalvo::test {

// How a sleep ends: really slept by the system, or returned at once, as a
// wake (spurious, or a wake that found the value unchanged) or as a time-out.
enum class sleep_end { system, wake_at_once, time_out_at_once };

struct sleep_log {
    static constexpr int capacity = 64;
    // A call without a time limit logs this.
    static constexpr unsigned long long untimed = 0xFFFF'FFFFULL;

    // Calls logged since clear(); the first `capacity` are kept.
    std::atomic<int> count{0};
    // Each call's time-out in milliseconds; on the host also as the futex was
    // given it (seconds and nanoseconds, -1 when it had none).
    std::atomic<unsigned long long> ms[capacity]{};
    std::atomic<long long> seconds[capacity]{};
    std::atomic<long long> nanoseconds[capacity]{};
    // Called for every logged call, after it was logged, on the sleeping
    // thread with no bucket lock held (as inside a real sleep): it may move a
    // clock or store to any object. Null: every call sleeps in the system.
    // A hook that answers sleep_end::system lets a wake slip past on the
    // pool path: tests that notify leave the hook null.
    std::atomic<sleep_end (*)(int call, unsigned long long ms)> hook{nullptr};

    void clear() {
        hook.store(nullptr);
        count.store(0);
    }
    unsigned long long asked(int call) const { return ms[call].load(); }
};

extern sleep_log sleeps;

// For the seams: logs one call and tells how it ends. `seconds` and
// `nanoseconds` are -1 where the call had no such form.
sleep_end log_sleep(unsigned long long ms, long long seconds, long long nanoseconds) noexcept;

} // namespace nalvo::test
