// Turn hangs into failures: a scope that is not left in time, or a run that
// stops making progress, ends the process with a failure code.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace nalvo::test {

// Calls `tick` on a thread of its own every `period` until the scope ends.
class ticking_guard {
public:
    template <class Tick>
    ticking_guard(std::chrono::seconds period, Tick tick)
        : guard_([this, period, tick]() mutable {
              std::unique_lock<std::mutex> lock(mutex_);
              while (!done_cv_.wait_for(lock, period, [this] { return done_; })) {
                  tick();
              }
          }) {}

    ticking_guard(ticking_guard const&) = delete;
    ticking_guard& operator=(ticking_guard const&) = delete;

    ~ticking_guard() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_one();
        guard_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::thread guard_; // last: starts after the members it uses
};

[[noreturn]] inline void fail_hung() {
    std::fflush(stderr);
    std::_Exit(3);
}

// If the scope is not left within `limit`, the process reports `what` and
// exits with a failure code.
class watchdog {
public:
    watchdog(char const* what, std::chrono::seconds limit)
        : guard_(limit, [what, limit] {
              std::fprintf(stderr, "watchdog: %s did not finish within %lld s\n", what,
                           static_cast<long long>(limit.count()));
              fail_hung();
          }) {}

private:
    ticking_guard guard_;
};

// Turns a stall into a failure: if `progress` keeps its value for `limit`
// while the scope is alive, the process reports `what` and exits with a
// failure code. For long runs whose every step is short, this catches a hang
// soon after `limit`, however long the run itself may take.
class stall_watchdog {
public:
    stall_watchdog(char const* what, std::chrono::seconds limit, std::atomic<long> const& progress)
        : guard_(std::chrono::seconds(1), [what, limit, &progress, seen = progress.load(),
                                           last_change = std::chrono::steady_clock::now()]() mutable {
              long const now = progress.load();
              if (now != seen) {
                  seen = now;
                  last_change = std::chrono::steady_clock::now();
              } else if (std::chrono::steady_clock::now() - last_change > limit) {
                  std::fprintf(stderr, "watchdog: %s made no progress for %lld s (stuck at %ld)\n", what,
                               static_cast<long long>(limit.count()), now);
                  fail_hung();
              }
          }) {}

private:
    ticking_guard guard_;
};

// Generous: these limits only catch hangs, they measure nothing.
inline constexpr std::chrono::seconds hang_limit{120};

} // namespace nalvo::test
