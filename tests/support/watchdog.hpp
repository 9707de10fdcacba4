// Turns a hang into a failure: if the scope is not left within `limit`, the
// process reports `what` and exits with a failure code.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace nalvo::test {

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

// Generous: these limits only catch hangs, they measure nothing.
inline constexpr std::chrono::seconds hang_limit{120};

} // namespace nalvo::test
