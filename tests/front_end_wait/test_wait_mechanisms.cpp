// wait / notify_one / notify_all over every mechanism and every interface:
// the native path (int, long long and the flag where the system has
// WaitOnAddress), the pool's wait lists for a lock-free 16-byte object and a
// pool-locked 32-byte one, through atomic<T>, atomic_ref<T> and the
// non-member functions; and padded types of each mechanism, whose padding
// takes no part in the comparison. The tests act only once their waiters
// are asleep: seen on the wait list for the pool path, after a settle pause
// for the native one (see wait_probe.hpp).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "front_end_wait/lookup_variant.hpp"
#include "support/expect.hpp"
#include "support/typed_test.hpp"
#include "wait_cases.hpp"

namespace nt = nalvo::test;
namespace wc = nalvo::test::wait_cases;
using wc::flag_case;
using wc::member_case;

namespace {

template <class Case>
class Wait : public wc::waiter_test<Case> {
protected:
    using value = typename Case::value;

    // Starts n threads, each in one wait(old).
    void start_waiters(int n, value old) {
        for (int i = 0; i < n; ++i) {
            this->start([old](typename Case::object const& o) { Case::wait(o, old); });
        }
    }
};

NALVO_TYPED_TEST_SUITE(Wait, wc::cases, wc::case_names);

constexpr int several = 4;

NALVO_TYPED_TEST(Wait, ReturnsAtOnceWhenTheValueAlreadyDiffers) {
    using C = TypeParam;
    C::wait(this->obj_, C::v(1)); // holds v(0)
    C::store(this->obj_, C::v(1));
    C::wait(this->obj_, C::v(0));
    NALVO_EXPECT_EQ(this->registered(), 0u) << "nothing stays registered";
}

NALVO_TYPED_TEST(Wait, BlocksUntilTheValueChangesAndANotifyFollows) {
    using C = TypeParam;
    this->start_waiters(1, C::v(0));
    this->await_asleep(1);

    // A notify without a change: the waiter re-reads, and sleeps on.
    C::notify_all(this->obj_);
    std::this_thread::sleep_for(nt::settle);
    NALVO_EXPECT_EQ(this->returned(), 0) << "returned while the value equalled old";

    // Asleep, it learns of a change only through a notify: no time-out
    // stands in for one. Checked where the probe proves it asleep: on the
    // native path a waiter kept off the cores past the settle pauses would
    // still be spinning, see the change, and rightly return.
    C::store(this->obj_, C::v(1));
    if (!this->native()) {
        std::this_thread::sleep_for(nt::settle);
        NALVO_EXPECT_EQ(this->returned(), 0) << "woke without a notify";
        NALVO_EXPECT_EQ(this->registered(), 1u);
    }
    C::notify_one(this->obj_);
    NALVO_ASSERT_TRUE(nt::eventually([&] { return this->returned() == 1; })) << "the notify did not wake the waiter";
}

NALVO_TYPED_TEST(Wait, NotifyOneWakesOneAndTheRestSleepUntilNotifiedAgain) {
    using C = TypeParam;
    this->start_waiters(several, C::v(0));
    this->await_asleep(several);

    C::store(this->obj_, C::v(1));
    C::notify_one(this->obj_);
    NALVO_ASSERT_TRUE(nt::eventually([&] { return this->returned() >= 1; })) << "notify_one woke nobody";
    std::this_thread::sleep_for(nt::settle);
    int const woken = this->returned();
    // More than one is a spurious wake the contract allows; all of them is
    // what a notify_all would do.
    std::printf("[ counts   ] %s: notify_one woke %d of %d\n", this->case_name().c_str(), woken, several);
    NALVO_EXPECT_LT(woken, several) << "notify_one woke every waiter";
    if (!this->native()) {
        NALVO_EXPECT_EQ(this->registered(), static_cast<std::uint64_t>(several - woken)) << "the rest still asleep";
    }

    // Each further notify_one wakes at least one more.
    while (this->returned() < several) {
        int const before = this->returned();
        C::notify_one(this->obj_);
        NALVO_ASSERT_TRUE(nt::eventually([&] { return this->returned() > before; }))
            << "notify_one woke nobody with " << several - before << " asleep";
    }
}

NALVO_TYPED_TEST(Wait, NotifyAllWakesEveryWaiter) {
    using C = TypeParam;
    this->start_waiters(several, C::v(0));
    this->await_asleep(several);

    C::store(this->obj_, C::v(1));
    C::notify_all(this->obj_);
    NALVO_ASSERT_TRUE(nt::eventually([&] { return this->returned() == several; }))
        << "notify_all woke " << this->returned() << " of " << several;
}

NALVO_TYPED_TEST(Wait, ChangeAndChangeBackThenARealChangeWakesEveryWaiter) {
    using C = TypeParam;
    this->start_waiters(several, C::v(0));
    this->await_asleep(several);

    // ABA: the waiters woken find old again and sleep on.
    C::store(this->obj_, C::v(1));
    C::store(this->obj_, C::v(0));
    C::notify_all(this->obj_);
    std::this_thread::sleep_for(nt::settle);
    NALVO_EXPECT_EQ(this->returned(), 0) << "returned while the value equalled old";
    if (!this->native()) {
        NALVO_EXPECT_EQ(this->registered(), static_cast<std::uint64_t>(several));
    }

    C::store(this->obj_, C::v(2));
    C::notify_all(this->obj_);
    NALVO_ASSERT_TRUE(nt::eventually([&] { return this->returned() == several; }))
        << "after the real change, notify_all woke " << this->returned() << " of " << several;
}

// ---- Which mechanism -------------------------------------------------------

#if defined(_WIN32)
// Windows 8 and later, and Wine, unless the program's look-up hides them.
bool const system_waits_natively = !nt::address_wait_hidden;
#else
bool const system_waits_natively = false;
#endif

TEST(WaitMechanism, NativeFunctionsAreUsedExactlyWhereTheSystemHasThem) {
    NALVO_EXPECT_EQ(nalvo::atomics::detail::native_wait_function() != nullptr, system_waits_natively);
}

// A blocked waiter is on its bucket's wait list exactly when its object takes
// the pool path: pins the dispatch per type.
template <class Case>
void expect_on_wait_list(bool expected) {
    SCOPED_TRACE(std::to_string(sizeof(typename Case::waited)) + "-byte object");
    nt::watchdog guard("dispatch check", nt::hang_limit);
    typename Case::object obj{Case::v(0)};
    std::atomic<bool> started{false};
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        started.store(true);
        Case::wait(obj, Case::v(0));
        returned.store(true);
    });
    while (!started.load()) {
        std::this_thread::yield();
    }
    if (expected) {
        NALVO_EXPECT_TRUE(nt::eventually([&] { return nt::registered_waiters(Case::address(obj)) == 1; }))
            << "a waiter that should sleep on the wait list never registered";
    } else {
        std::this_thread::sleep_for(nt::settle);
        NALVO_EXPECT_EQ(nt::registered_waiters(Case::address(obj)), 0u) << "a native-path waiter registered";
    }
    NALVO_EXPECT_FALSE(returned.load());
    Case::store(obj, Case::v(1));
    while (!returned.load()) {
        Case::notify_all(obj);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    waiter.join();
}

TEST(WaitMechanism, EachTypeSleepsWhereItsMechanismSays) {
    expect_on_wait_list<member_case<int>>(!system_waits_natively);
    expect_on_wait_list<member_case<long long>>(!system_waits_natively);
    expect_on_wait_list<flag_case>(!system_waits_natively);
    expect_on_wait_list<member_case<nt::pair16>>(true);
    expect_on_wait_list<member_case<nt::quad32>>(true);
}

} // namespace
