// Making sure a waiter sleeps before it is let go, and failing fast when a
// wake is lost.
#pragma once

#include <nalvo/atomic.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

#include "front_end_wait/wait_timing.hpp"
#include "support/watchdog.hpp"

namespace nalvo::test::coordination {

// How long a waiter may take to count itself in, or to come back once let
// go, before the wake counts as lost: far more than a loaded machine needs.
inline constexpr std::chrono::seconds wake_within{5};

// Threads counted in as sleepers on the bucket of `object`, whichever
// module they wait from (the process-wide counts of libnalvo_atomic). Every
// coordination type waits on the atomic that is its first member.
inline std::uint32_t sleepers_counted(void const* object) {
    return nalvo::atomics::detail::waiter_count_of(object).load();
}

// Returns once the one waiter on `object` has surely gone to sleep: it has
// counted itself in as a sleeper, which it does after its spin, a few
// instructions before the system's sleep, and a pause has passed since.
// Ends the process with a failure if that does not happen within
// wake_within, or `result` shows that the waiter returned first.
inline void await_sleeping(void const* object, std::atomic<int> const& result) {
    auto const deadline = std::chrono::steady_clock::now() + wake_within;
    while (sleepers_counted(object) == 0) {
        if (result.load() != -1 || std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "the waiter %s\n",
                         result.load() != -1 ? "returned before it was let go" : "never went to sleep");
            fail_hung();
        }
        std::this_thread::yield();
    }
    std::this_thread::sleep_for(last_steps);
}

// Expects `result` to be set (the waiter came back) within wake_within;
// otherwise the wake `what` describes was lost: the process ends with a
// failure (the waiter cannot be freed without another wake, which would
// hide the fault).
inline void expect_woken(std::atomic<int> const& result, std::string const& what) {
    auto const deadline = std::chrono::steady_clock::now() + wake_within;
    while (result.load() == -1) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "lost wake: %s: the waiter did not return within %lld s\n", what.c_str(),
                         static_cast<long long>(wake_within.count()));
            std::fflush(stdout);
            fail_hung();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace nalvo::test::coordination
