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

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "support/expect.hpp"
#include "support/stress.hpp"
#include "support/typed_test.hpp"
#include "support/watchdog.hpp"
#include "wait_probe.hpp"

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

// The same rounds through the waits that return the value and the
// predicate waits, untimed and with far deadlines: a waiter takes the round
// from the value its wait returns (never reloading), and the notifier's
// predicate wait sleeps through every acknowledgement count but the last.
NALVO_TYPED_TEST(LostWakeup, ValueAndPredicateWaitsReachEveryWaiter) {
    using T = TypeParam;
    for (stress::waits const how : stress::value_and_predicate_waits) {
        SCOPED_TRACE(static_cast<int>(how));
        stress::channel_rules const rules{.waiters = 3,
                                          .min_rounds = 100,
                                          .max_spin_steps = 3 * stress::steps_per_spin,
                                          .notify_one_on_odd_rounds = true,
                                          .how = how};
        this->slots_ = std::make_unique<stress::arena>();
        std::vector<stress::channel<T>> chans =
            stress::channels<T>(this->slots_->take(17, channels), this->slots_->take(201, channels));
        ASSERT_FALSE(this->HasFailure());
        std::vector<std::thread> threads;
        stress::start(chans, rules, threads, 777u + static_cast<unsigned>(how));
        for (std::thread& t : threads) {
            t.join();
        }
        stress::expect_complete(chans, rules);
    }
}

// A counter runs from 0 to `last` by single steps, each notified to all,
// a few pauses apart (waiters spin through some and sleep through others); each waiter's predicate accepts only
// multiples of `stride` above the last one it got, and `last`. Every value a
// waiter gets is one its predicate accepted, in increasing order, and each
// reaches `last` (a lost wake there stalls it into the watchdog).
NALVO_TYPED_TEST(LostWakeup, PredicateWaitReturnsOnlyAcceptedValues) {
    using T = TypeParam;
    constexpr int waiters = 4;
    constexpr int stride = 16;
    static constexpr int last = 20000;
    auto* const counter = new (this->slots_->take(33, 1).front()) nalvo::atomic<T>(distinct<T>(0));
    ASSERT_FALSE(this->HasFailure());
    std::atomic<int> wrong{0};
    std::atomic<int> returns{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < waiters; ++w) {
        threads.emplace_back([&, w] {
            int got = 0;
            while (got != last) {
                auto const accept = [got](T const& v) {
                    int const n = number_of(v);
                    return n == last || (n > got && n % stride == 0);
                };
                T const v = w % 2 == 0 ? counter->wait_with_predicate(accept, std::memory_order_acquire)
                                       : *counter->wait_with_predicate_for(accept, std::chrono::hours(1));
                int const n = number_of(v);
                if (!(n == last || (n > got && n % stride == 0))) {
                    wrong.fetch_add(1);
                    return;
                }
                got = n;
                returns.fetch_add(1);
            }
        });
    }
    threads.emplace_back([&] {
        std::minstd_rand random(99);
        std::uniform_int_distribution<int> pauses(0, 64);
        for (int n = 1; n <= last; ++n) {
            for (int i = pauses(random); i > 0; --i) {
                nalvo::atomics::detail::spin_pause();
            }
            counter->store(distinct<T>(n), std::memory_order_release);
            counter->notify_all();
        }
    });
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(wrong.load(), 0) << "a predicate wait returned a value its predicate rejects";
    std::printf("[ returns  ] %d predicate waits returned over %d values\n", returns.load(), last);
}

// One waiter, one notifier, each object on a bucket of its own, so the
// notifier's read of the count finds this waiter or nobody. The waiter
// stores `pong` and notifies, pauses 0 to 15 times, then enters the sleeping
// part of the wait directly (no spin), counting itself in while the
// notifier, which spins on `pong`, stores `ping` (relaxed: no fence of its
// own, nor, under ThreadSanitizer, the locked instructions that its runtime
// puts after a release store) and notifies. The pauses sweep the count-in across that store, round
// after round; a skipped wake that the waiter's read missed stalls both, and
// the stall watchdog fails the test a few seconds later with the round.
// The window is the time the notifier's store of `ping` waits in its store
// buffer while its read of the count goes ahead: the notifier first writes
// lines that the waiter wrote last (each must be fetched from the waiter's
// core, and the store buffer drains in order), so that the store waits about
// as long as such fetches take, and the read, of a line it has just read in
// its spin, does not.
NALVO_TYPED_TEST(LostWakeup, CountInRacesTheStore) {
    using T = TypeParam;
    namespace detail = nalvo::atomics::detail;
    T* const ping = new (this->slots_->take(33, 1).front()) T(distinct<T>(0));
    T* const pong = new (this->slots_->take(97, 1).front()) T(distinct<T>(0));
    ASSERT_FALSE(this->HasFailure());
    auto const end = std::chrono::steady_clock::now() + stress::budget;
    struct alignas(64) line {
        std::atomic<int> word{0};
    };
    auto const queued = std::make_unique<line[]>(8); // no magic: a few fetches' worth of store-buffer wait
    std::atomic<std::uint32_t> const& count = nalvo::test::waiter_count(ping);
    std::atomic<long> rounds{0};
    nalvo::test::stall_watchdog const stall(
        nalvo::test::current_test_name() + ": the waiter, asleep on ping for the round after the one shown",
        std::chrono::seconds(5), rounds);

    std::thread waiter([&] {
        std::minstd_rand random(2027);
        std::uniform_int_distribution<int> pauses(0, 15);
        for (int r = 1;; ++r) {
            for (std::size_t i = 0; i < 8; ++i) {
                queued[i].word.store(r, std::memory_order_relaxed);
            }
            nalvo::atomic_ref<T>(*pong).store(distinct<T>(r), std::memory_order_release);
            nalvo::atomic_ref<T>(*pong).notify_one();
            for (int i = pauses(random); i > 0; --i) {
                detail::spin_pause();
            }
            detail::sleep_until_changed(ping, distinct<T>(r - 1), detail::no_deadline{}, std::memory_order_acquire);
            if (number_of(nalvo::atomic_ref<T>(*ping).load()) == stress::stop) {
                return;
            }
        }
    });
    std::thread notifier([&] {
        for (int r = 1;; ++r) {
            while (number_of(nalvo::atomic_ref<T>(*pong).load(std::memory_order_acquire)) != r) {
                (void)count.load(std::memory_order_relaxed); // keeps the count's line at hand
                detail::spin_pause();
            }
            bool const last = r > 2000 && std::chrono::steady_clock::now() > end;
            for (std::size_t i = 0; i < 8; ++i) {
                queued[i].word.store(r, std::memory_order_relaxed);
            }
            nalvo::atomic_ref<T>(*ping).store(distinct<T>(last ? stress::stop : r), std::memory_order_relaxed);
            nalvo::atomic_ref<T>(*ping).notify_one();
            rounds.store(r, std::memory_order_relaxed);
            if (last) {
                return;
            }
        }
    });
    waiter.join();
    notifier.join();
    std::printf("[ rounds   ] %ld\n", rounds.load());
    NALVO_EXPECT_EQ(count.load(), 0u) << "the waiter count after the waiter returned";
}

} // namespace

int main(int argc, char** argv) { return stress::run(argc, argv); }
