// Lost-wakeup stress: more threads than cores, many addresses over two
// buckets, every waiter using the full calling order against notifiers that
// change the condition under the bucket. Rounds run in lock step, so one
// lost wake-up (or a notify_all that wakes only one) stalls a channel, and
// with it the count of finished rounds: the stall watchdog fails the test.
#include <nalvo/atomic.hpp>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/watchdog.hpp"

namespace pool = nalvo::atomics::detail::lock_pool;

namespace {

constexpr int channels = 6;
constexpr int waiters_per_channel = 2;
constexpr int rounds = 300;

// Rounds finished by all notifiers together; read only by the stall watchdog.
std::atomic<long> rounds_done{0};

struct channel {
    unsigned long long key; // two buckets for six channels
    int round = 0;          // guarded by the bucket; the waiters' address
    int acks = 0;           // guarded by the bucket; the notifier's address
};

void wait_for(channel& ch, int* address, int target) {
    // The full calling order: lock, register, test under the lock, wait, free, unlock.
    void* bucket = pool::short_lock(ch.key);
    void* state = pool::allocate_wait_state(bucket, address);
    while (*address < target) {
        pool::wait(bucket, state);
    }
    pool::free_wait_state(bucket, state);
    pool::unlock(bucket);
}

void waiter(channel& ch) {
    for (int r = 1; r <= rounds; ++r) {
        wait_for(ch, &ch.round, r);
        void* bucket = pool::short_lock(ch.key);
        ++ch.acks;
        pool::notify_one(bucket, &ch.acks);
        pool::unlock(bucket);
    }
}

void notifier(channel& ch) {
    for (int r = 1; r <= rounds; ++r) {
        void* bucket = pool::short_lock(ch.key);
        ch.round = r;
        if (r % 2 == 0) {
            pool::notify_all(bucket, &ch.round);
        } else {
            for (int i = 0; i < waiters_per_channel; ++i) {
                pool::notify_one(bucket, &ch.round);
            }
        }
        pool::unlock(bucket);
        wait_for(ch, &ch.acks, waiters_per_channel * r);
        rounds_done.fetch_add(1);
    }
}

TEST(LostWakeup, EveryWaiterFinishes) {
    // Every round takes microseconds: no finished round in 30 s is a stall,
    // however slowly a loaded machine runs the whole test.
    nalvo::test::stall_watchdog stall("lost-wakeup stress", std::chrono::seconds(30), rounds_done);
    nalvo::test::watchdog guard("lost-wakeup stress", std::chrono::seconds(300));
    std::vector<channel> chans(channels);
    for (int c = 0; c < channels; ++c) {
        chans[static_cast<std::size_t>(c)].key =
            40 + pool::bucket_count * static_cast<unsigned long long>(c) + static_cast<unsigned long long>(c % 2);
    }
    std::vector<std::thread> threads;
    for (channel& ch : chans) {
        for (int w = 0; w < waiters_per_channel; ++w) {
            threads.emplace_back(waiter, std::ref(ch));
        }
        threads.emplace_back(notifier, std::ref(ch));
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (channel const& ch : chans) {
        EXPECT_EQ(ch.round, rounds);
        EXPECT_EQ(ch.acks, waiters_per_channel * rounds);
    }
}

} // namespace
