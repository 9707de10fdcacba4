// Lost-wakeup stress through nalvo::atomic<T>::wait / notify_*: channels of
// one notifier and several waiters run rounds in lock step, so one lost wake
// stalls a channel and the watchdog fails the test. Every object sits at an
// address whose bucket key is one of two, so the wait lists are shared by
// many addresses and many threads. The notifier stores after a random number
// of pauses, so that its store lands anywhere in a waiter's spin, in its way
// to sleep, or after it sleeps. A second test aims at the one place where a
// notify may skip its wake: a waiter counting itself in as the store that
// concerns it is still on its way.
#include <nalvo/atomic.hpp>

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "support/stress.hpp"
#include "support/typed_test.hpp"

namespace stress = nalvo::test::stress;
using nalvo::test::distinct;
using nalvo::test::number_of;

namespace {

constexpr int channels = 8;

template <class T>
class LostWakeup : public stress::test {};

NALVO_TYPED_TEST_SUITE(LostWakeup, stress::types, stress::type_names);

NALVO_TYPED_TEST(LostWakeup, EveryRoundReachesEveryWaiter) {
    using T = TypeParam;
    // Up to three spins' worth of delay before each store.
    stress::channel_rules const rules{.waiters = 3,
                                      .min_rounds = 200,
                                      .max_spin_steps = 3 * stress::steps_per_spin,
                                      .notify_one_on_odd_rounds = true,
                                      .how = stress::waits::untimed};
    // Each channel's two objects in different buckets, each bucket shared
    // by every channel.
    std::vector<stress::channel<T>> chans =
        stress::channels<T>(this->slots_->take(17, channels), this->slots_->take(201, channels));
    ASSERT_FALSE(this->HasFailure());

    std::vector<std::thread> threads;
    stress::start(chans, rules, threads, 12345u);
    for (std::thread& t : threads) {
        t.join();
    }
    stress::expect_complete(chans, rules);
}

// One waiter, one notifier, each object on a bucket of its own, so the
// notifier's read of the count finds this waiter or nobody. The waiter
// stores `pong` and notifies, pauses 0 to 8 times, then enters the sleeping
// part of the wait directly (no spin), counting itself in while the
// notifier, which spins on `pong`, stores `ping` (release: no fence of its
// own) and notifies. The pauses sweep the count-in across that store, round
// after round; a skipped wake that the waiter's read missed stalls both.
NALVO_TYPED_TEST(LostWakeup, CountInRacesTheStore) {
    using T = TypeParam;
    namespace detail = nalvo::atomics::detail;
    T* const ping = new (this->slots_->take(33, 1).front()) T(distinct<T>(0));
    T* const pong = new (this->slots_->take(97, 1).front()) T(distinct<T>(0));
    ASSERT_FALSE(this->HasFailure());
    auto const end = std::chrono::steady_clock::now() + stress::budget;

    int rounds = 0;
    std::thread waiter([&] {
        std::minstd_rand random(2027);
        std::uniform_int_distribution<int> pauses(0, 8);
        for (int r = 1;; ++r) {
            nalvo::atomic_ref<T>(*pong).store(distinct<T>(r), std::memory_order_release);
            nalvo::atomic_ref<T>(*pong).notify_one();
            for (int i = pauses(random); i > 0; --i) {
                detail::spin_pause();
            }
            detail::sleep_until_changed(ping, distinct<T>(r - 1), detail::no_deadline{}, std::memory_order_acquire);
            if (number_of(nalvo::atomic_ref<T>(*ping).load()) == stress::stop) {
                rounds = r;
                return;
            }
        }
    });
    std::thread notifier([&] {
        for (int r = 1;; ++r) {
            while (number_of(nalvo::atomic_ref<T>(*pong).load(std::memory_order_acquire)) != r) {
                detail::spin_pause();
            }
            bool const last = r > 2000 && std::chrono::steady_clock::now() > end;
            nalvo::atomic_ref<T>(*ping).store(distinct<T>(last ? stress::stop : r), std::memory_order_release);
            nalvo::atomic_ref<T>(*ping).notify_one();
            if (last) {
                return;
            }
        }
    });
    waiter.join();
    notifier.join();
    std::printf("[ rounds   ] %d\n", rounds);
}

} // namespace

int main(int argc, char** argv) { return stress::run(argc, argv); }
