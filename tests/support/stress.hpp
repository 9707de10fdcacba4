// A kit for stress tests of threads on a few atomic objects: an arena whose
// slots are picked by bucket key (so that many addresses share a wait
// list), lock-step channels that a lost wake stalls into the watchdog, the
// value types (one per wait mechanism, from the value table) and a main()
// that takes the time budget.
#pragma once

#include <nalvo/atomic.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/options.hpp"
#include "support/value_table.hpp"
#include "support/wait_mechanism.hpp"
#include "support/watchdog.hpp"

namespace nalvo::test::stress {

// How long the rounds run; --budget-ms=N (see run()) changes it.
inline std::chrono::milliseconds budget{1000};

// One type per wait mechanism, named "<size>byte_<native|pool>".
using types = select<in_suite<suite::mechanisms>::keep, ::testing::Types>;
struct type_names {
    template <class T>
    static std::string GetName(int) {
        return std::to_string(sizeof(T)) + "byte_" + (waits_natively<T>() ? "native" : "pool");
    }
};

// ---- Objects on chosen buckets ---------------------------------------------

// Slots of 32 bytes (enough for every stress type, and aligned for each).
constexpr std::size_t slot_bytes = 32;
constexpr std::size_t slot_count = 4096;
struct alignas(64) arena {
    unsigned char bytes[slot_bytes * slot_count];

    // n slots whose addresses have the bucket key `key`, each taken once.
    std::vector<void*> take(unsigned key, int n) {
        std::vector<void*> picked;
        for (std::size_t s = 0; s < slot_count && static_cast<int>(picked.size()) < n; ++s) {
            void* const slot = bytes + s * slot_bytes;
            if (!taken[s] && nalvo::atomics::detail::bucket_key(slot) == key) {
                taken[s] = true;
                picked.push_back(slot);
            }
        }
        EXPECT_EQ(static_cast<int>(picked.size()), n) << "arena too small";
        return picked;
    }
    bool taken[slot_count] = {};
};
static_assert(sizeof(quad32) <= slot_bytes && alignof(nalvo::atomic<quad32>) <= slot_bytes);

// Atomics holding distinct<T>(0), one in each slot.
template <class T>
std::vector<nalvo::atomic<T>*> place(std::vector<void*> const& slots) {
    std::vector<nalvo::atomic<T>*> objects;
    for (void* slot : slots) {
        objects.push_back(new (slot) nalvo::atomic<T>(distinct<T>(0)));
    }
    return objects;
}

// object = distinct(number_of(object) + 1), atomically.
template <class T>
void increment(nalvo::atomic<T>& object) {
    T seen = object.load();
    while (!object.compare_exchange_weak(seen, distinct<T>(number_of(seen) + 1))) {
    }
}

// A stress test's fixture: a watchdog that turns a hang into a failure
// (named after the test), and an arena to take slots from.
class test : public ::testing::Test {
protected:
    watchdog guard_{::testing::UnitTest::GetInstance()->current_test_info()->name(), hang_limit};
    std::unique_ptr<arena> slots_ = std::make_unique<arena>();
};

// ---- Lock-step channels ------------------------------------------------------

// One notifier and several waiters run rounds in lock step: the notifier
// stores round r and notifies, each waiter waits for the round to change,
// acknowledges, and the notifier waits for every acknowledgement before
// round r + 1. One lost wake stalls the channel.
inline constexpr int stop = -1; // the round number that ends a channel

// How a channel's threads wait: untimed, or with deadlines an hour away
// (the waiters' wait_for, the notifier's wait_until) that must never pass.
enum class waits { untimed, far_deadlines };

// A delay of `steps` steps of a waiter's spin, each a pause or a yield of
// the processor in the spin's own proportion: steps_per_spin of them last
// about as long as one spin before a sleep.
inline constexpr int steps_per_spin =
    nalvo::atomics::detail::wait_spin_pauses + nalvo::atomics::detail::wait_spin_yields;
inline void spin_steps(int steps) {
    for (int i = 0; i < steps; ++i) {
        if (i % steps_per_spin < nalvo::atomics::detail::wait_spin_pauses) {
            nalvo::atomics::detail::spin_pause();
        } else {
            nalvo::atomics::detail::yield_processor();
        }
    }
}

struct channel_rules {
    int waiters;
    int min_rounds;                // at least this many, then rounds end once the budget is spent
    int max_spin_steps;            // spin_steps before each store: 0 to a random number up to this
    bool notify_one_on_odd_rounds; // else notify_all every round
    waits how;
};

// Waits for *object to differ from `old`: false for a time-out.
template <class T>
bool wait_for_change(nalvo::atomic<T> const& object, T old, waits how, bool notifier) {
    using namespace std::chrono_literals;
    if (how == waits::untimed) {
        object.wait(old);
        return true;
    }
    return notifier ? object.wait_until(old, std::chrono::steady_clock::now() + 1h) : object.wait_for(old, 1h);
}

template <class T>
struct channel {
    nalvo::atomic<T>* round; // the notifier's round number
    nalvo::atomic<T>* acks;  // waiters that finished the current round, summed over rounds
    int rounds = 0;          // completed, written by the notifier
    std::atomic<int> out_of_step{0};
    std::atomic<int> timed_out{0};
};

// The channels' objects: each round object in `rounds`, each counter in
// `acks` (two buckets, so that each channel's objects are in both).
template <class T>
std::vector<channel<T>> channels(std::vector<void*> const& rounds, std::vector<void*> const& acks) {
    std::vector<channel<T>> made(std::min(rounds.size(), acks.size()));
    std::vector<nalvo::atomic<T>*> const r = place<T>(rounds);
    std::vector<nalvo::atomic<T>*> const a = place<T>(acks);
    for (std::size_t i = 0; i < made.size(); ++i) {
        made[i].round = r[i];
        made[i].acks = a[i];
    }
    return made;
}

template <class T>
void waiter(channel<T>& ch, channel_rules const& rules) {
    for (int r = 1;; ++r) {
        if (!wait_for_change(*ch.round, distinct<T>(r - 1), rules.how, false)) {
            ch.timed_out.fetch_add(1);
        }
        int const seen = number_of(ch.round->load());
        if (seen == stop) {
            return;
        }
        if (seen != r) {
            ch.out_of_step.fetch_add(1); // round r + 1 cannot start before our ack
            r = seen;
        }
        increment(*ch.acks);
        ch.acks->notify_one();
    }
}

template <class T>
void notifier(channel<T>& ch, channel_rules const& rules, unsigned seed, std::chrono::steady_clock::time_point end) {
    std::minstd_rand random(seed);
    std::uniform_int_distribution<int> steps(0, rules.max_spin_steps);
    for (int r = 1;; ++r) {
        spin_steps(steps(random));
        bool const last = r > rules.min_rounds && std::chrono::steady_clock::now() > end;
        ch.round->store(distinct<T>(last ? stop : r));
        if (last || !rules.notify_one_on_odd_rounds || r % 2 == 0) {
            ch.round->notify_all();
        } else {
            for (int i = 0; i < rules.waiters; ++i) {
                ch.round->notify_one();
            }
        }
        if (last) {
            return;
        }
        for (T acks = ch.acks->load(); number_of(acks) != rules.waiters * r; acks = ch.acks->load()) {
            if (!wait_for_change(*ch.acks, acks, rules.how, true)) {
                ch.timed_out.fetch_add(1);
            }
        }
        ch.rounds = r;
    }
}

// Starts every channel's waiters and notifier on `threads`.
template <class T>
void start(std::vector<channel<T>>& chans, channel_rules const& rules, std::vector<std::thread>& threads,
           unsigned seed) {
    auto const end = std::chrono::steady_clock::now() + budget;
    for (std::size_t c = 0; c < chans.size(); ++c) {
        channel<T>& ch = chans[c];
        for (int w = 0; w < rules.waiters; ++w) {
            threads.emplace_back([&ch, &rules] { waiter(ch, rules); });
        }
        unsigned const channel_seed = seed + static_cast<unsigned>(c);
        threads.emplace_back([&ch, &rules, channel_seed, end] { notifier(ch, rules, channel_seed, end); });
    }
}

// After the channels ended: every round in step, none timed out, enough of them.
template <class T>
void expect_complete(std::vector<channel<T>> const& chans, channel_rules const& rules) {
    int fewest = chans.front().rounds;
    int most = fewest;
    for (channel<T> const& ch : chans) {
        EXPECT_EQ(ch.out_of_step.load(), 0) << "a waiter missed a round";
        EXPECT_EQ(ch.timed_out.load(), 0) << "a notified waiter with a far deadline reported a time-out";
        EXPECT_GE(ch.rounds, rules.min_rounds);
        fewest = std::min(fewest, ch.rounds);
        most = std::max(most, ch.rounds);
    }
    std::printf("[ rounds   ] %zu channels x %d waiters: %d to %d rounds per channel\n", chans.size(), rules.waiters,
                fewest, most);
}

// A stress program's main(): gtest's options, and --budget-ms=N to run
// longer (to hunt for a rare lost wake) or shorter.
inline int run(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::string const ms = option(argc, argv, "budget-ms");
    if (!ms.empty()) {
        budget = std::chrono::milliseconds(std::stoi(ms));
    }
    return RUN_ALL_TESTS();
}

} // namespace nalvo::test::stress
