// Timed-wait stress: threads in wait_for with short deadlines on a few
// objects while others change them and notify (or do not), beside lock-step
// channels whose waiters use far deadlines, all on two shared buckets. A lost
// wake stalls a channel into the watchdog; a notified far waiter that reports
// a time-out fails; and afterwards no registration is left and the wait lists
// allocated no more wait states than there were addresses (counted through
// the memory seam).
#include <nalvo/atomic.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include "lock_pool_internal.hpp"
#include "support/counting_memory.hpp"
#include "support/stress.hpp"
#include "support/typed_test.hpp"

namespace nt = nalvo::test;
namespace pool = nalvo::atomics::detail::lock_pool;
namespace stress = nalvo::test::stress;
using namespace std::chrono_literals;

namespace {

constexpr int churned_objects = 3;
constexpr int short_waiters = 6;
constexpr int churners = 2;
constexpr int channels = 2;

// The churned objects in the first bucket, each channel's round object in
// the first and its acknowledgement counter in the second.
constexpr unsigned bucket_keys[2] = {43, 167};
constexpr int objects_in_first = churned_objects + channels;

template <class T>
class TimedStress : public stress::test {};

NALVO_TYPED_TEST_SUITE(TimedStress, stress::types, stress::type_names);

NALVO_TYPED_TEST(TimedStress, ShortDeadlinesBesideFarOnesLoseNoWakeAndLeaveNothing) {
    using T = TypeParam;
    // Every round notifies all, at once: the far deadlines are what is under test.
    stress::channel_rules const rules{.waiters = 2,
                                      .min_rounds = 100,
                                      .max_spin_steps = 0,
                                      .notify_one_on_odd_rounds = false,
                                      .how = stress::waits::far_deadlines};
    std::vector<nalvo::atomic<T>*> const churned =
        stress::place<T>(this->slots_->take(bucket_keys[0], churned_objects));
    std::vector<stress::channel<T>> chans =
        stress::channels<T>(this->slots_->take(bucket_keys[0], channels), this->slots_->take(bucket_keys[1], channels));
    ASSERT_FALSE(this->HasFailure());

    long const states_before = nt::memory.wait_state_allocations.load();
    long const releases_before = nt::memory.wait_state_releases.load();
    std::atomic<bool> stopping{false};
    std::atomic<long> short_true{0}, short_false{0};
    std::vector<std::thread> others;

    for (int w = 0; w < short_waiters; ++w) {
        others.emplace_back([&, w] {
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
        others.emplace_back([&, k] {
            std::minstd_rand random(99u + static_cast<unsigned>(k));
            std::uniform_int_distribution<int> pick(0, 4 * churned_objects - 1);
            while (!stopping.load()) {
                int const choice = pick(random);
                nalvo::atomic<T>& object = *churned[static_cast<std::size_t>(choice % churned_objects)];
                stress::increment(object);
                switch (choice / churned_objects) {
                case 0: object.notify_one(); break;
                case 1: object.notify_all(); break;
                default: break; // a change nobody is told of: waiters find it at their deadline
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    }

    // The channels end themselves after the budget; then the rest stop.
    std::vector<std::thread> lock_step;
    stress::start(chans, rules, lock_step, 1u);
    for (std::thread& t : lock_step) {
        t.join();
    }
    stopping.store(true);
    for (std::thread& t : others) {
        t.join();
    }

    stress::expect_complete(chans, rules);
    for (unsigned key : bucket_keys) {
        void* bucket = pool::short_lock(key);
        pool::wait_list* list = static_cast<pool::pool_bucket*>(bucket)->list;
        std::uint64_t const size = list != nullptr ? list->size : 0;
        pool::unlock(bucket);
        EXPECT_EQ(size, 0u) << "bucket " << key << ": a registration was left behind";
    }
    // Wait states are kept as spares, and a bucket needs one per address that
    // is registered at a time: never more than there are objects here.
    long const made = nt::memory.wait_state_allocations.load() - states_before;
    EXPECT_LE(made, objects_in_first + channels) << "more wait states than addresses";
    EXPECT_EQ(nt::memory.wait_state_releases.load(), releases_before) << "a wait state was freed while attached";
    std::printf("[ counts   ] short deadlines: %ld saw a change, %ld timed out; %ld wait states made\n",
                short_true.load(), short_false.load(), made);
}

} // namespace

int main(int argc, char** argv) { return stress::run(argc, argv); }
