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

// If the scope is not left within `limit`, the process reports `what` and
// exits with a failure code.
class watchdog {
public:
    watchdog(char const* what, std::chrono::seconds limit) : guard_([this, what, limit] {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!done_cv_.wait_for(lock, limit, [this] { return done_; })) {
            std::fprintf(stderr, "watchdog: %s did not finish within %lld s\n", what,
                         static_cast<long long>(limit.count()));
            std::fflush(stderr);
            std::_Exit(3);
        }
    }) {}

    watchdog(watchdog const&) = delete;
    watchdog& operator=(watchdog const&) = delete;

    ~watchdog() {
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
    std::thread guard_;  // last: starts after the members it uses
};

// Turns a stall into a failure: if `progress` keeps its value for `limit`
// while the scope is alive, the process reports `what` and exits with a
// failure code. For long runs whose every step is short, this catches a hang
// soon after `limit`, however long the run itself may take.
class stall_watchdog {
public:
    stall_watchdog(char const* what, std::chrono::seconds limit, std::atomic<long> const& progress)
        : guard_([this, what, limit, &progress] {
              std::unique_lock<std::mutex> lock(mutex_);
              long seen = progress.load();
              auto last_change = std::chrono::steady_clock::now();
              while (!done_cv_.wait_for(lock, std::chrono::seconds(1), [this] { return done_; })) {
                  long const now = progress.load();
                  if (now != seen) {
                      seen = now;
                      last_change = std::chrono::steady_clock::now();
                  } else if (std::chrono::steady_clock::now() - last_change > limit) {
                      std::fprintf(stderr, "watchdog: %s made no progress for %lld s (stuck at %ld)\n", what,
                                   static_cast<long long>(limit.count()), now);
                      std::fflush(stderr);
                      std::_Exit(3);
                  }
              }
          }) {}

    stall_watchdog(stall_watchdog const&) = delete;
    stall_watchdog& operator=(stall_watchdog const&) = delete;

    ~stall_watchdog() {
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
    std::thread guard_;  // last: starts after the members it uses
};

// Generous: these limits only catch hangs, they measure nothing.
inline constexpr std::chrono::seconds hang_limit{120};

} // namespace nalvo::test
