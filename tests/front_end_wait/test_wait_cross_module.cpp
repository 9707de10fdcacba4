// A waiter in one module, its notifier in another, on an object of a third
// (this program): both modules must pick the same mechanism and, on the pool
// path, the same bucket, or the wake is lost.
#include <nalvo/atomic.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "partner.hpp"
#include "support/typed_test.hpp"
#include "support/watchdog.hpp"
#include "wait_timing.hpp"

namespace nt = nalvo::test;

namespace {

template <class T>
nt::partner_ops<T> const& ops_of(nt::partner_table const& table);
template <>
nt::partner_ops<int> const& ops_of<int>(nt::partner_table const& table) {
    return table.small;
}
template <>
nt::partner_ops<nt::quad32> const& ops_of<nt::quad32>(nt::partner_table const& table) {
    return table.large;
}

template <class T>
class CrossModule : public ::testing::Test {
protected:
    nt::partner_ops<T> const& one = ops_of<T>(*wait_partner_one());
    nt::partner_ops<T> const& two = ops_of<T>(*wait_partner_two());
    nalvo::atomic<T> object{nt::distinct<T>(0)};
};

using types = ::testing::Types<int, nt::quad32>;

struct type_names {
    template <class T>
    static std::string GetName(int) {
        return std::to_string(sizeof(T)) + "byte";
    }
};

NALVO_TYPED_TEST_SUITE(CrossModule, types, type_names);

TEST(CrossModuleMechanism, BothModulesAndTheProgramAgree) {
    bool const here = nt::waits_natively<int>();
    EXPECT_EQ(wait_partner_one()->small_waits_natively(), here);
    EXPECT_EQ(wait_partner_two()->small_waits_natively(), here);
    std::printf("[ mechanism] atomic<int>: %s; atomic<quad32>: pool\n", here ? "native" : "pool");
}

// The waiter asleep in one module (settle pause), the store and notify from
// the other, in both directions and with both notify forms.
NALVO_TYPED_TEST(CrossModule, WaiterAsleepInOneModuleIsWokenFromTheOther) {
    nt::watchdog guard("cross-module wake", nt::hang_limit);
    for (int r = 1; r <= 4; ++r) {
        nt::partner_ops<TypeParam> const& sleeper = r % 2 != 0 ? this->one : this->two;
        nt::partner_ops<TypeParam> const& waker = r % 2 != 0 ? this->two : this->one;
        std::atomic<bool> started{false};
        std::atomic<bool> returned{false};
        std::thread waiter([&] {
            started.store(true);
            sleeper.wait(&this->object, r - 1);
            returned.store(true);
        });
        while (!started.load()) {
            std::this_thread::yield();
        }
        std::this_thread::sleep_for(nt::settle);
        EXPECT_FALSE(returned.load()) << "round " << r << ": returned before the change";
        waker.store_and_notify(&this->object, r, r > 2);
        bool const woke = nt::eventually([&] { return returned.load(); });
        while (!returned.load()) {
            sleeper.store_and_notify(&this->object, r, true); // its own module's notify, to end the round
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        waiter.join();
        ASSERT_TRUE(woke) << "round " << r << ": the other module's notify did not wake the waiter";
    }
}

// A timed waiter asleep in one module with a far deadline, the store and
// notify from the other: it returns true, in both directions; and one whose
// deadline passes with nobody notifying returns false.
NALVO_TYPED_TEST(CrossModule, TimedWaiterInOneModuleIsWokenFromTheOther) {
    nt::watchdog guard("cross-module timed wake", nt::hang_limit);
    constexpr long long far_ms = 3'600'000;
    for (int r = 1; r <= 2; ++r) {
        nt::partner_ops<TypeParam> const& sleeper = r % 2 != 0 ? this->one : this->two;
        nt::partner_ops<TypeParam> const& waker = r % 2 != 0 ? this->two : this->one;
        std::atomic<bool> started{false};
        std::atomic<bool> returned{false};
        bool result = false;
        std::thread waiter([&] {
            started.store(true);
            result = sleeper.wait_for(&this->object, r - 1, far_ms);
            returned.store(true);
        });
        while (!started.load()) {
            std::this_thread::yield();
        }
        std::this_thread::sleep_for(nt::settle);
        EXPECT_FALSE(returned.load()) << "round " << r << ": returned before the change";
        waker.store_and_notify(&this->object, r, r == 2);
        bool const woke = nt::eventually([&] { return returned.load(); });
        while (!returned.load()) {
            sleeper.store_and_notify(&this->object, r, true); // its own module's notify, to end the round
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        waiter.join();
        ASSERT_TRUE(woke) << "round " << r << ": the other module's notify did not wake the timed waiter";
        EXPECT_TRUE(result) << "round " << r << ": the woken timed waiter reported a time-out";
    }
    EXPECT_FALSE(this->one.wait_for(&this->object, 2, 20));
    EXPECT_FALSE(this->two.wait_for(&this->object, 2, 1));
}

// Ping-pong: each side waits and notifies through its own module only, so
// every hand-over crosses modules, asleep or still spinning.
NALVO_TYPED_TEST(CrossModule, PingPongBetweenModules) {
    nt::watchdog guard("cross-module ping-pong", nt::hang_limit);
    constexpr int rounds = 2000;
    std::thread partner([&] {
        for (int k = 0; k < rounds; ++k) {
            this->two.wait(&this->object, 2 * k); // until 2k + 1
            this->two.store_and_notify(&this->object, 2 * k + 2, k % 2 == 0);
        }
    });
    for (int k = 0; k < rounds; ++k) {
        this->one.store_and_notify(&this->object, 2 * k + 1, k % 2 != 0);
        this->one.wait(&this->object, 2 * k + 1); // until 2k + 2
    }
    partner.join();
    EXPECT_EQ(nt::number_of(this->object.load()), 2 * rounds);
}

} // namespace
