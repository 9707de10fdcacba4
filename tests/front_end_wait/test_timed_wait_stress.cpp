// Timed-wait stress: threads in wait_for with short deadlines on a few
// objects while others change them and notify (or do not), beside lock-step
// channels whose waiters use far deadlines, all on two shared buckets. A lost
// wake stalls a channel into the watchdog; a notified far waiter that reports
// a time-out fails; and afterwards no registration is left and the wait lists
// allocated no more records than there were addresses (counted through the
// memory seam).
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

#include "lock_pool_internal.hpp"
#include "support/counting_memory.hpp"
#include "support/options.hpp"
#include "support/typed_test.hpp"
#include "support/watchdog.hpp"
#include "support/value_types.hpp"
#include "support/wait_mechanism.hpp"

namespace nt = nalvo::test;
namespace pool = nalvo::atomics::detail::lock_pool;
using namespace std::chrono_literals;
using nalvo::test::number_of;
using nalvo::test::distinct;

namespace {

constexpr int churned_objects = 3;
constexpr int short_waiters = 6;
constexpr int churners = 2;
constexpr int channels = 2;
constexpr int waiters_per_channel = 2;
constexpr int stop = -1;
constexpr int min_rounds = 100;
std::chrono::milliseconds budget{1000};

constexpr unsigned bucket_keys[2] = {43, 167};

// Slots of 32 bytes whose addresses share one of two bucket keys: the
// churned objects in the first bucket, each channel's round object in the
// first and its acknowledgement counter in the second.
constexpr std::size_t slot_bytes = 32;
constexpr std::size_t slot_count = 4096;
struct alignas(64) arena {
    unsigned char bytes[slot_bytes * slot_count];
};
constexpr int objects_in_first = churned_objects + channels;

std::vector<void*> slots_with_key(arena& a, unsigned key, int n) {
    std::vector<void*> picked;
    for (std::size_t s = 0; s < slot_count && static_cast<int>(picked.size()) < n; ++s) {
        void* slot = a.bytes + s * slot_bytes;
        if (nalvo::atomics::detail::bucket_key(slot) % pool::bucket_count == key) {
            picked.push_back(slot);
        }
    }
    EXPECT_EQ(static_cast<int>(picked.size()), n) << "arena too small";
    return picked;
}

template <class T>
struct channel {
    nalvo::atomic<T>* round;
    nalvo::atomic<T>* acks;
    int rounds = 0;  // written by the notifier
};

template <class T>
void increment(nalvo::atomic<T>& object) {
    T seen = object.load();
    while (!object.compare_exchange_weak(seen, distinct<T>(number_of(seen) + 1))) {
    }
}

template <class T>
class TimedStress : public ::testing::Test {};

using types = ::testing::Types<int, nt::pair16, nt::quad32>;

struct type_names {
    template <class T>
    static std::string GetName(int) {
        return std::to_string(sizeof(T)) + "byte_" + (nt::waits_natively<T>() ? "native" : "pool");
    }
};

NALVO_TYPED_TEST_SUITE(TimedStress, types, type_names);

NALVO_TYPED_TEST(TimedStress, ShortDeadlinesBesideFarOnesLoseNoWakeAndLeaveNothing) {
    using T = TypeParam;
    nt::watchdog guard("timed-wait stress", nt::hang_limit);
    auto storage = std::make_unique<arena>();
    std::vector<void*> const first = slots_with_key(*storage, bucket_keys[0], objects_in_first);
    std::vector<void*> const second = slots_with_key(*storage, bucket_keys[1], channels);
    ASSERT_FALSE(this->HasFailure());

    std::vector<nalvo::atomic<T>*> churned;
    for (int i = 0; i < churned_objects; ++i) {
        churned.push_back(new (first[static_cast<std::size_t>(i)]) nalvo::atomic<T>(distinct<T>(0)));
    }
    std::vector<channel<T>> chans(channels);
    for (int c = 0; c < channels; ++c) {
        auto const i = static_cast<std::size_t>(c);
        chans[i].round = new (first[churned_objects + i]) nalvo::atomic<T>(distinct<T>(0));
        chans[i].acks = new (second[i]) nalvo::atomic<T>(distinct<T>(0));
    }

    long const records_before = nt::memory.record_allocations.load();
    long const record_releases_before = nt::memory.record_releases.load();
    std::atomic<bool> stopping{false};
    std::atomic<long> short_true{0}, short_false{0}, far_false{0};
    auto const end = std::chrono::steady_clock::now() + budget;
    std::vector<std::thread> threads;

    for (int w = 0; w < short_waiters; ++w) {
        threads.emplace_back([&, w] {
            std::minstd_rand random(777u + static_cast<unsigned>(w));
            std::uniform_int_distribution<int> micros(0, 2000);
            while (!stopping.load()) {
                nalvo::atomic<T>& object = *churned[static_cast<std::size_t>(w % churned_objects)];
                T const seen = object.load();
                std::chrono::microseconds const rel(micros(random));
                bool const changed = w % 2 == 0 ? object.wait_for(seen, rel)
                                                 : object.wait_until(seen, std::chrono::system_clock::now() + rel);
                (changed ? short_true : short_false).fetch_add(1);
            }
        });
    }
    for (int k = 0; k < churners; ++k) {
        threads.emplace_back([&, k] {
            std::minstd_rand random(99u + static_cast<unsigned>(k));
            std::uniform_int_distribution<int> pick(0, 4 * churned_objects - 1);
            while (!stopping.load()) {
                int const choice = pick(random);
                nalvo::atomic<T>& object = *churned[static_cast<std::size_t>(choice % churned_objects)];
                increment(object);
                switch (choice / churned_objects) {
                case 0: object.notify_one(); break;
                case 1: object.notify_all(); break;
                default: break;  // a change nobody is told of: waiters find it at their deadline
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    }
    for (channel<T>& ch : chans) {
        for (int w = 0; w < waiters_per_channel; ++w) {
            threads.emplace_back([&ch, &far_false] {
                for (int r = 1;; ++r) {
                    if (!ch.round->wait_for(distinct<T>(r - 1), 1h)) {
                        far_false.fetch_add(1);
                    }
                    int const seen = number_of(ch.round->load());
                    if (seen == stop) {
                        return;
                    }
                    r = seen;
                    increment(*ch.acks);
                    ch.acks->notify_one();
                }
            });
        }
        threads.emplace_back([&ch, &far_false, end] {
            for (int r = 1;; ++r) {
                bool const last = r > min_rounds && std::chrono::steady_clock::now() > end;
                ch.round->store(distinct<T>(last ? stop : r));
                ch.round->notify_all();
                if (last) {
                    return;
                }
                for (T acks = ch.acks->load(); number_of(acks) != waiters_per_channel * r; acks = ch.acks->load()) {
                    if (!ch.acks->wait_until(acks, std::chrono::steady_clock::now() + 1h)) {
                        far_false.fetch_add(1);
                    }
                }
                ch.rounds = r;
            }
        });
    }

    // The channels end themselves after the budget; then the rest stop.
    for (std::size_t t = static_cast<std::size_t>(short_waiters + churners); t < threads.size(); ++t) {
        threads[t].join();
    }
    stopping.store(true);
    for (std::size_t t = 0; t < static_cast<std::size_t>(short_waiters + churners); ++t) {
        threads[t].join();
    }

    EXPECT_EQ(far_false.load(), 0) << "a notified waiter with a far deadline reported a time-out";
    for (channel<T> const& ch : chans) {
        EXPECT_GE(ch.rounds, min_rounds);
    }
    for (unsigned key : bucket_keys) {
        void* bucket = pool::short_lock(key);
        pool::wait_list* list = static_cast<pool::pool_bucket*>(bucket)->list;
        std::uint64_t const size = list != nullptr ? list->size : 0;
        pool::unlock(bucket);
        EXPECT_EQ(size, 0u) << "bucket " << key << ": a registration was left behind";
    }
    // Records are kept as spares, and a bucket needs one per address that
    // is registered at a time: never more than there are objects here.
    long const made = nt::memory.record_allocations.load() - records_before;
    EXPECT_LE(made, objects_in_first + channels) << "more wait states than addresses";
    EXPECT_EQ(nt::memory.record_releases.load(), record_releases_before) << "a wait state was freed while attached";
    std::printf("[ counts   ] short deadlines: %ld saw a change, %ld timed out; rounds %d and %d; %ld records made\n",
                short_true.load(), short_false.load(), chans[0].rounds, chans[1].rounds, made);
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
