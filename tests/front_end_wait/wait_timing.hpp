// When a wait test may act: after a settle pause for waiters nobody can
// see asleep, and within a generous bound for a wake.
#pragma once

#include <chrono>
#include <thread>

namespace nalvo::test {

// A waiter on the native path cannot be seen asleep. Once it has started,
// this pause is far longer than its bounded spin (microseconds), so after it
// the waiter is asleep unless the machine kept it off a core all along.
inline constexpr std::chrono::milliseconds settle{100};

// A waiter seen registered on a wait list is a few instructions from its
// sleep; this pause lets it take them.
inline constexpr std::chrono::milliseconds last_steps{10};

// Generous bound for something that should happen at once (a wake): long
// enough for a loaded machine, short enough that a test's check and the
// release after it both fail within the watchdog's limit (hang_limit).
inline constexpr std::chrono::seconds wake_limit{10};

// Polls `done` until it holds (true) or wake_limit passed (false).
template <class Done>
bool eventually(Done done) {
    auto const deadline = std::chrono::steady_clock::now() + wake_limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace nalvo::test
