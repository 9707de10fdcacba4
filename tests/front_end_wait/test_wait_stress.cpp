// Lost-wakeup stress through nalvo::atomic<T>::wait / notify_*: channels of
// one notifier and several waiters run rounds in lock step, so one lost wake
// stalls a channel and the watchdog fails the test. Every object sits at an
// address whose bucket key is one of two, so the wait lists are shared by
// many addresses and many threads. The notifier stores after a random number
// of pauses, so that its store lands anywhere in a waiter's spin, in its way
// to sleep, or after it sleeps.
#include <nalvo/atomic.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/options.hpp"
#include "support/typed_test.hpp"
#include "support/watchdog.hpp"
#include "support/value_types.hpp"
#include "support/wait_mechanism.hpp"

namespace nt = nalvo::test;
using nalvo::test::number_of;
using nalvo::test::distinct;

namespace {

constexpr int channels = 8;
constexpr int waiters_per_channel = 3;
constexpr int stop = -1;  // the round number that ends a channel

// Rounds run until the time budget is spent, but at least this many must
// complete on every channel (a lost wake never lets them).
constexpr int min_rounds = 200;
std::chrono::milliseconds budget{1000};

// Slots of 32 bytes (enough for every type here, and aligned for each).
constexpr std::size_t slot_bytes = 32;
constexpr std::size_t slot_count = 4096;
struct alignas(64) arena {
    unsigned char bytes[slot_bytes * slot_count];
};

// 2 * channels slots whose addresses share one of two bucket keys.
std::vector<void*> colliding_slots(arena& a) {
    std::vector<std::vector<void*>> by_key(256);
    for (std::size_t s = 0; s < slot_count; ++s) {
        void* slot = a.bytes + s * slot_bytes;
        by_key[nalvo::atomics::detail::bucket_key(slot)].push_back(slot);
    }
    std::vector<void*> picked;
    for (unsigned key : {17u, 201u}) {
        EXPECT_GE(by_key[key].size(), static_cast<std::size_t>(channels)) << "arena too small";
        picked.insert(picked.end(), by_key[key].begin(), by_key[key].begin() + channels);
    }
    return picked;
}

template <class T>
struct channel {
    nalvo::atomic<T>* round;  // the notifier's round number
    nalvo::atomic<T>* acks;   // waiters that finished the current round, summed over rounds
    int rounds = 0;           // completed, written by the notifier
    std::atomic<int> out_of_step{0};
};

template <class T>
void waiter(channel<T>& ch) {
    for (int r = 1;; ++r) {
        ch.round->wait(distinct<T>(r - 1));
        int const seen = number_of(ch.round->load());
        if (seen == stop) {
            return;
        }
        if (seen != r) {
            ch.out_of_step.fetch_add(1);  // lock step: round r + 1 cannot start before our ack
            r = seen;
        }
        T acks = ch.acks->load();
        while (!ch.acks->compare_exchange_weak(acks, distinct<T>(number_of(acks) + 1))) {
        }
        ch.acks->notify_one();
    }
}

template <class T>
void notifier(channel<T>& ch, unsigned seed, std::chrono::steady_clock::time_point end) {
    std::minstd_rand random(seed);
    // Up to three spins' worth of pauses before the store.
    std::uniform_int_distribution<int> pauses(0, 3 * nalvo::atomics::detail::wait_spin_pauses);
    for (int r = 1;; ++r) {
        for (int i = pauses(random); i > 0; --i) {
            nalvo::atomics::detail::spin_pause();
        }
        bool const last = r > min_rounds && std::chrono::steady_clock::now() > end;
        ch.round->store(distinct<T>(last ? stop : r));
        if (last || r % 2 == 0) {
            ch.round->notify_all();
        } else {
            for (int i = 0; i < waiters_per_channel; ++i) {
                ch.round->notify_one();
            }
        }
        if (last) {
            return;
        }
        for (;;) {
            T const acks = ch.acks->load();
            if (number_of(acks) == waiters_per_channel * r) {
                break;
            }
            ch.acks->wait(acks);
        }
        ch.rounds = r;
    }
}

template <class T>
class LostWakeup : public ::testing::Test {};

using types = ::testing::Types<int, nt::pair16, nt::quad32>;

struct type_names {
    template <class T>
    static std::string GetName(int) {
        return std::to_string(sizeof(T)) + "byte_" + (nt::waits_natively<T>() ? "native" : "pool");
    }
};

NALVO_TYPED_TEST_SUITE(LostWakeup, types, type_names);

NALVO_TYPED_TEST(LostWakeup, EveryRoundReachesEveryWaiter) {
    using T = TypeParam;
    nt::watchdog guard("lost-wakeup stress", nt::hang_limit);
    auto storage = std::make_unique<arena>();
    std::vector<void*> const slots = colliding_slots(*storage);
    ASSERT_EQ(slots.size(), 2u * channels);

    std::vector<channel<T>> chans(channels);
    for (int c = 0; c < channels; ++c) {
        // Each channel's two objects in different buckets, each bucket
        // shared by every channel.
        auto const i = static_cast<std::size_t>(c);
        chans[i].round = new (slots[i]) nalvo::atomic<T>(distinct<T>(0));
        chans[i].acks = new (slots[channels + i]) nalvo::atomic<T>(distinct<T>(0));
    }

    auto const end = std::chrono::steady_clock::now() + budget;
    std::vector<std::thread> threads;
    for (int c = 0; c < channels; ++c) {
        channel<T>& ch = chans[static_cast<std::size_t>(c)];
        for (int w = 0; w < waiters_per_channel; ++w) {
            threads.emplace_back([&ch] { waiter(ch); });
        }
        threads.emplace_back([&ch, c, end] { notifier(ch, 12345u + static_cast<unsigned>(c), end); });
    }
    for (std::thread& t : threads) {
        t.join();
    }

    int fewest = chans[0].rounds;
    int most = chans[0].rounds;
    for (channel<T> const& ch : chans) {
        EXPECT_EQ(ch.out_of_step.load(), 0);
        EXPECT_GE(ch.rounds, min_rounds);
        fewest = std::min(fewest, ch.rounds);
        most = std::max(most, ch.rounds);
    }
    std::printf("[ rounds   ] %d channels x %d waiters: %d to %d rounds per channel\n", channels,
                waiters_per_channel, fewest, most);
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // --budget-ms=N: run longer (to hunt for a rare lost wake) or shorter.
    std::string const ms = nalvo::test::option(argc, argv, "budget-ms");
    if (!ms.empty()) {
        budget = std::chrono::milliseconds(std::stoi(ms));
    }
    return RUN_ALL_TESTS();
}
