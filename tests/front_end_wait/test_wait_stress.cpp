// Lost-wakeup stress through nalvo::atomic<T>::wait / notify_*: channels of
// one notifier and several waiters run rounds in lock step, so one lost wake
// stalls a channel and the watchdog fails the test. Every object sits at an
// address whose bucket key is one of two, so the wait lists are shared by
// many addresses and many threads. The notifier stores after a random number
// of pauses, so that its store lands anywhere in a waiter's spin, in its way
// to sleep, or after it sleeps.
#include <nalvo/atomic.hpp>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/stress.hpp"
#include "support/typed_test.hpp"

namespace stress = nalvo::test::stress;

namespace {

constexpr int channels = 8;

template <class T>
class LostWakeup : public stress::test {};

NALVO_TYPED_TEST_SUITE(LostWakeup, stress::types, stress::type_names);

NALVO_TYPED_TEST(LostWakeup, EveryRoundReachesEveryWaiter) {
    using T = TypeParam;
    // Up to three spins' worth of pauses before each store.
    stress::channel_rules const rules{.waiters = 3,
                                      .min_rounds = 200,
                                      .max_pauses = 3 * nalvo::atomics::detail::wait_spin_pauses,
                                      .notify_one_on_odd_rounds = true,
                                      .how = stress::waits::untimed};
    // Each channel's two objects in different buckets, each bucket shared
    // by every channel.
    std::vector<stress::channel<T>> chans = stress::channels<T>(this->slots_->take(17, channels),
                                                                this->slots_->take(201, channels));
    ASSERT_FALSE(this->HasFailure());

    std::vector<std::thread> threads;
    stress::start(chans, rules, threads, 12345u);
    for (std::thread& t : threads) {
        t.join();
    }
    stress::expect_complete(chans, rules);
}

} // namespace

int main(int argc, char** argv) { return stress::run(argc, argv); }
