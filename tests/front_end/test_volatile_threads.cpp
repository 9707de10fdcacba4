// The volatile members through real threads: the orders they are given
// reach the operation. Store buffering (seq_cst stores and loads: never both
// loads old) shows a store made weaker on x86; message passing (a plain
// payload published by a release store or exchange, read after an acquire
// load) shows any of the three made relaxed to ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <thread>
#include <vector>

#include <nalvo/atomic.hpp>

#include "support/watchdog.hpp"

namespace nt = nalvo::test;

namespace {

// Spins until `ready()`, yielding now and then so that two cores suffice.
template <class Ready>
void spin_until(Ready ready) {
    for (int spins = 0; !ready(); ++spins) {
        if (spins % 1024 == 1023) {
            std::this_thread::yield();
        }
    }
}

constexpr std::size_t litmus_rounds = 50'000;

TEST(VolatileThreads, StoreBufferingNeverSeesBothOld) {
    nt::watchdog const guard("store buffering", nt::hang_limit);
    struct round {
        alignas(64) volatile nalvo::atomic<int> x{0};
        alignas(64) volatile nalvo::atomic<int> y{0};
        int seen_by_first = -1;
        int seen_by_second = -1;
    };
    std::vector<round> rounds(litmus_rounds);
    // Each side announces the round it has reached; both start a round
    // together, so their stores and loads overlap.
    std::atomic<std::size_t> first_at{0};
    std::atomic<std::size_t> second_at{0};
    std::thread second([&] {
        for (std::size_t i = 0; i < litmus_rounds; ++i) {
            second_at.store(i + 1);
            spin_until([&] { return first_at.load() > i; });
            rounds[i].y.store(1);
            rounds[i].seen_by_second = rounds[i].x.load();
        }
    });
    for (std::size_t i = 0; i < litmus_rounds; ++i) {
        first_at.store(i + 1);
        spin_until([&] { return second_at.load() > i; });
        rounds[i].x.store(1);
        rounds[i].seen_by_first = rounds[i].y.load();
    }
    second.join();
    int both_old = 0;
    for (round const& r : rounds) {
        both_old += r.seen_by_first == 0 && r.seen_by_second == 0 ? 1 : 0;
    }
    EXPECT_EQ(both_old, 0) << "rounds of " << litmus_rounds << " in which each load missed the other's store";
}

// A ping-pong of payloads: each side writes its plain payload, publishes the
// next count (one side by exchange, the other by store, both release), and
// reads the other's payload after an acquire load of the count.
TEST(VolatileThreads, MessagePassingThroughReleaseAndAcquire) {
    nt::watchdog const guard("message passing", nt::hang_limit);
    constexpr int rounds = 20'000;
    volatile nalvo::atomic<int> count{0};
    int first_payload = 0;
    int second_payload = 0;
    int wrong = 0;
    std::thread second([&] {
        for (int i = 0; i < rounds; ++i) {
            spin_until([&] { return count.load(std::memory_order_acquire) == 2 * i + 1; });
            wrong += first_payload != i ? 1 : 0;
            second_payload = i;
            count.store(2 * i + 2, std::memory_order_release);
        }
    });
    for (int i = 0; i < rounds; ++i) {
        first_payload = i;
        (void)count.exchange(2 * i + 1, std::memory_order_release);
        spin_until([&] { return count.load(std::memory_order_acquire) == 2 * i + 2; });
        wrong += second_payload != i ? 1 : 0;
    }
    second.join();
    EXPECT_EQ(wrong, 0);
}

} // namespace
