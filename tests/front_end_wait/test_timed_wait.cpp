// wait_for / wait_until over every mechanism and interface (the cases of
// wait_cases.hpp): the native path (int, long long and the flag where the
// system has WaitOnAddress) and the pool's wait lists (a lock-free 16-byte
// and a pool-locked 32-byte object), through atomic<T>, atomic_ref<T>,
// atomic_flag and the non-member functions; and a padded type of each
// mechanism whose `old` differs from the object only in padding, so that a
// timed wait that compared padding would end before its deadline.
// Deadlines are checked against the clock the caller gave; lateness is never
// asserted, only watchdogs guard against hangs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "support/expect.hpp"
#include "support/typed_test.hpp"
#include "wait_cases.hpp"

namespace nt = nalvo::test;
namespace wc = nalvo::test::wait_cases;
using namespace std::chrono_literals;
using std::chrono::steady_clock;
using std::chrono::system_clock;

namespace {

template <class Case>
class TimedWait : public wc::waiter_test<Case> {
protected:
    // Joins the waiters before true_results_ goes.
    ~TimedWait() override { this->release_all(); }

    int returned_true() const { return true_results_.load(); }

    // Starts a thread in one timed wait: `wait(obj_)` returns its result.
    void start_waiter(std::function<bool(typename Case::object const&)> wait) {
        this->start([this, wait](typename Case::object const& o) {
            if (wait(o)) {
                true_results_.fetch_add(1);
            }
        });
    }

private:
    std::atomic<int> true_results_{0};
};

NALVO_TYPED_TEST_SUITE(TimedWait, wc::cases, wc::case_names);

// A change and a notify before a far deadline end the wait with true, on
// either clock; nothing stays registered.
NALVO_TYPED_TEST(TimedWait, ChangeAndNotifyBeforeTheDeadlineReturnTrue) {
    using C = TypeParam;
    this->start_waiter([](auto const& o) { return C::wait_for(o, C::v(0), 1h); });
    this->start_waiter([](auto const& o) { return C::wait_until(o, C::v(0), system_clock::now() + 1h); });
    this->start_waiter([](auto const& o) { return C::wait_until(o, C::v(0), steady_clock::now() + 1h); });
    this->await_asleep(3);
    NALVO_EXPECT_EQ(this->returned(), 0);

    C::store(this->obj_, C::v(1));
    C::notify_all(this->obj_);
    NALVO_ASSERT_TRUE(nt::eventually([&] { return this->returned() == 3; }))
        << "the notify did not end the timed waits";
    NALVO_EXPECT_EQ(this->returned_true(), 3) << "a notified waiter reported a time-out";
    NALVO_EXPECT_EQ(this->registered(), 0u);
}

// Nobody changes the value: false, and the caller's clock reads at or past
// the deadline. Durations of other types and periods round up, never down.
NALVO_TYPED_TEST(TimedWait, UnchangedValueReturnsFalseAtOrPastTheDeadline) {
    using C = TypeParam;
    auto const& o = this->obj_;
    auto const old = C::v(0);

    auto const start = steady_clock::now();
    NALVO_EXPECT_FALSE(C::wait_for(o, old, 30ms));
    NALVO_EXPECT_GE(steady_clock::now() - start, 30ms);

    for (auto const rel : {std::chrono::nanoseconds(1), std::chrono::nanoseconds(1'500'000)}) {
        auto const from = steady_clock::now();
        NALVO_EXPECT_FALSE(C::wait_for(o, old, rel));
        NALVO_EXPECT_GE(steady_clock::now() - from, rel);
    }
    auto const from = steady_clock::now();
    std::chrono::duration<double, std::milli> const fractional{2.25};
    NALVO_EXPECT_FALSE(C::wait_for(o, old, fractional));
    NALVO_EXPECT_GE(steady_clock::now() - from, fractional);

    auto const on_system = system_clock::now() + 20ms;
    NALVO_EXPECT_FALSE(C::wait_until(o, old, on_system));
    NALVO_EXPECT_GE(system_clock::now(), on_system);

    // A deadline on a coarse duration (whole milliseconds): from 1.5 ms on.
    auto const coarse = std::chrono::ceil<std::chrono::milliseconds>(steady_clock::now() + 1500us);
    NALVO_EXPECT_FALSE(C::wait_until(o, old, coarse));
    NALVO_EXPECT_GE(steady_clock::now(), coarse);

    NALVO_EXPECT_EQ(this->registered(), 0u) << "a time-out left its registration behind";
}

// Zero and negative durations and deadlines in the past look once: false
// while the value is old, true once it differs. Extremes do not overflow.
NALVO_TYPED_TEST(TimedWait, ZeroNegativeAndPastDeadlinesLookOnce) {
    using C = TypeParam;
    auto& o = this->obj_;
    for (int changed = 0; changed < 2; ++changed) {
        SCOPED_TRACE(changed ? "value differs" : "value is old");
        bool const expected = changed != 0;
        auto const old = C::v(0);
        NALVO_EXPECT_EQ(C::wait_for(o, old, 0s), expected);
        NALVO_EXPECT_EQ(C::wait_for(o, old, -5s), expected);
        NALVO_EXPECT_EQ(C::wait_for(o, old, std::chrono::nanoseconds::min()), expected);
        NALVO_EXPECT_EQ(C::wait_for(o, old, std::chrono::duration<double>(-1e300)), expected);
        NALVO_EXPECT_EQ(C::wait_until(o, old, system_clock::now() - 1h), expected);
        NALVO_EXPECT_EQ(C::wait_until(o, old, system_clock::time_point::min()), expected);
        NALVO_EXPECT_EQ(C::wait_until(o, old, std::chrono::time_point<system_clock, std::chrono::hours>::min()),
                        expected);
        NALVO_EXPECT_EQ(C::wait_until(o, old, steady_clock::time_point{}), expected);
        C::store(o, C::v(1));
    }
    NALVO_EXPECT_EQ(this->registered(), 0u);
}

// Durations and deadlines too long for the clock: the same as an untimed
// wait, never a short one.
NALVO_TYPED_TEST(TimedWait, HugeDurationsAndDeadlinesWaitUntilNotified) {
    using C = TypeParam;
    auto const old = C::v(0);
    this->start_waiter([old](auto const& o) { return C::wait_for(o, old, std::chrono::nanoseconds::max()); });
    this->start_waiter([old](auto const& o) { return C::wait_for(o, old, std::chrono::hours::max()); });
    this->start_waiter([old](auto const& o) { return C::wait_for(o, old, std::chrono::hours(10'000'000)); });
    this->start_waiter([old](auto const& o) { return C::wait_for(o, old, std::chrono::duration<double>::max()); });
    this->start_waiter([old](auto const& o) { return C::wait_until(o, old, system_clock::time_point::max()); });
    this->start_waiter([old](auto const& o) {
        return C::wait_until(o, old, std::chrono::time_point<system_clock, std::chrono::hours>::max());
    });
    // 60 days: longer than one system sleep can be asked for (49.7 days).
    this->start_waiter([old](auto const& o) { return C::wait_for(o, old, std::chrono::hours(24 * 60)); });
    constexpr int waiters = 7;
    this->await_asleep(waiters);
    std::this_thread::sleep_for(nt::settle);
    NALVO_EXPECT_EQ(this->returned(), 0) << "a huge wait ended early";
    if (!this->native()) {
        NALVO_EXPECT_EQ(this->registered(), static_cast<std::uint64_t>(waiters));
    }

    C::store(this->obj_, C::v(1));
    C::notify_all(this->obj_);
    NALVO_ASSERT_TRUE(nt::eventually([&] { return this->returned() == waiters; }));
    NALVO_EXPECT_EQ(this->returned_true(), waiters);
}

// A change without a notify: the wait may see it (true) or run out (false);
// either way it ends, and a false comes only at or past the deadline.
NALVO_TYPED_TEST(TimedWait, ChangeWithoutANotifyEndsTheWaitEitherWay) {
    using C = TypeParam;
    std::atomic<bool> result{false};
    std::atomic<bool> late_enough{false};
    this->start_waiter([&](auto const& o) {
        auto const deadline = steady_clock::now() + 200ms;
        bool const r = C::wait_until(o, C::v(0), deadline);
        result.store(r);
        late_enough.store(r || steady_clock::now() >= deadline);
        return r;
    });
    this->await_asleep(1);
    C::store(this->obj_, C::v(1));
    NALVO_ASSERT_TRUE(nt::eventually([&] { return this->returned() == 1; })) << "the wait did not end at its deadline";
    NALVO_EXPECT_TRUE(late_enough.load()) << "false before the deadline";
    std::printf("[ result   ] change without notify: %s\n", result.load() ? "seen (true)" : "timed out (false)");
    NALVO_EXPECT_EQ(this->registered(), 0u);
}

} // namespace
