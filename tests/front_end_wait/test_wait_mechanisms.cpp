// wait / notify_one / notify_all over every mechanism and every interface:
// the native path (int, long long and the flag where the system has
// WaitOnAddress), the pool's wait lists for a lock-free 16-byte object and a
// pool-locked 32-byte one, through atomic<T>, atomic_ref<T> and the
// non-member functions; and padded types of each mechanism, whose padding
// takes no part in the comparison. The tests act only once their waiters
// are asleep: seen on the wait list for the pool path, after a settle pause
// for the native one (see wait_probe.hpp).
#include <nalvo/atomic.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/watchdog.hpp"
#include "wait_probe.hpp"
#include "wait_values.hpp"

namespace nt = nalvo::test;

namespace {

// ---- Cases: one interface over one value type ----------------------------
// Each gives an object holding a value, its address (the waited-on bytes),
// and the wait, store and notify operations. `v(n)` are its values: v(0),
// v(1) and v(2) with v(0) != v(1) and v(0) != v(2).

template <class T>
struct member_case {
    static constexpr char const* name = "atomic";
    using value = T;
    using waited = T;  // decides the mechanism
    struct object {
        nalvo::atomic<T> a;
        explicit object(T v) : a(v) {}
    };
    static_assert(sizeof(nalvo::atomic<T>) == sizeof(T));
    static value v(int n) { return nt::value_of<T>(n); }
    static void const volatile* address(object const& o) { return &o.a; }
    static void wait(object const& o, value old) { o.a.wait(old); }
    static void store(object& o, value v) { o.a.store(v); }
    static void notify_one(object& o) { o.a.notify_one(); }
    static void notify_all(object& o) { o.a.notify_all(); }
};

template <class T>
struct ref_case {
    static constexpr char const* name = "atomic_ref";
    using value = T;
    using waited = T;
    struct object {
        alignas(nalvo::atomic_ref<T>::required_alignment) T plain;
        explicit object(T v) : plain(v) {}
    };
    static value v(int n) { return nt::value_of<T>(n); }
    static void const volatile* address(object const& o) { return &o.plain; }
    static void wait(object const& o, value old) { nalvo::atomic_ref<T>(const_cast<T&>(o.plain)).wait(old); }
    static void store(object& o, value v) { nalvo::atomic_ref<T>(o.plain).store(v); }
    static void notify_one(object& o) { nalvo::atomic_ref<T>(o.plain).notify_one(); }
    static void notify_all(object& o) { nalvo::atomic_ref<T>(o.plain).notify_all(); }
};

template <class T>
struct free_case : member_case<T> {
    static constexpr char const* name = "non_member";
    using object = typename member_case<T>::object;
    static void wait(object const& o, T old) { nalvo::atomic_wait_explicit(&o.a, old, std::memory_order_acquire); }
    static void store(object& o, T v) { nalvo::atomic_store(&o.a, v); }
    static void notify_one(object& o) { nalvo::atomic_notify_one(&o.a); }
    static void notify_all(object& o) { nalvo::atomic_notify_all(&o.a); }
};

// atomic_ref<T> to a padded T whose padding bytes differ from those of
// every value the test passes: the object starts with padding 0x5a, written
// in memory; stores clear it; waiters pass `old` with padding 0xa5 (as far
// as the copies of a T keep it). A wait that compared padding would take
// old for a changed value and return without sleeping.
template <class T>
struct padded_case {
    static constexpr char const* name = "atomic_ref_padded";
    using value = T;
    using waited = T;
    struct object {
        alignas(nalvo::atomic_ref<T>::required_alignment) T plain;
        explicit object(T v) {
            std::memcpy(static_cast<void*>(&plain), &v, sizeof(T));
            nt::fill_padding(plain, 0x5a);
        }
    };
    static value v(int n) { return nt::value_of<T>(n); }
    static T& ref(object const& o) { return const_cast<T&>(o.plain); }
    static void const volatile* address(object const& o) { return &o.plain; }
    static void wait(object const& o, value old) { nalvo::atomic_ref<T>(ref(o)).wait(nt::with_padding(old, 0xa5)); }
    static void store(object& o, value v) { nalvo::atomic_ref<T>(o.plain).store(v); }
    static void notify_one(object& o) { nalvo::atomic_ref<T>(o.plain).notify_one(); }
    static void notify_all(object& o) { nalvo::atomic_ref<T>(o.plain).notify_all(); }
};

// The flag has two values: v(0) clear, v(1) = v(2) set.
struct flag_case {
    static constexpr char const* name = "atomic_flag";
    using value = bool;
    using waited = unsigned char;
    struct object {
        nalvo::atomic_flag f;
        explicit object(bool set) {
            if (set) {
                f.test_and_set();
            }
        }
    };
    static_assert(sizeof(nalvo::atomic_flag) == 1);
    static value v(int n) { return n != 0; }
    static void const volatile* address(object const& o) { return &o.f; }
    static void wait(object const& o, value old) { o.f.wait(old); }
    static void store(object& o, value v) {
        if (v) {
            o.f.test_and_set();
        } else {
            o.f.clear();
        }
    }
    static void notify_one(object& o) { o.f.notify_one(); }
    static void notify_all(object& o) { o.f.notify_all(); }
};

struct flag_free_case : flag_case {
    static constexpr char const* name = "atomic_flag_non_member";
    static void wait(object const& o, value old) { nalvo::atomic_flag_wait(&o.f, old); }
    static void store(object& o, value v) {
        if (v) {
            nalvo::atomic_flag_test_and_set(&o.f);
        } else {
            nalvo::atomic_flag_clear(&o.f);
        }
    }
    static void notify_one(object& o) { nalvo::atomic_flag_notify_one(&o.f); }
    static void notify_all(object& o) { nalvo::atomic_flag_notify_all(&o.f); }
};

// ---- Fixture ---------------------------------------------------------------

template <class Case>
class Wait : public ::testing::Test {
protected:
    using value = typename Case::value;

    ~Wait() override { release_all(); }

    static bool native() { return nt::waits_natively<typename Case::waited>(); }
    std::uint64_t registered() const { return nt::registered_waiters(Case::address(obj_)); }
    int returned() const { return returned_.load(); }

    // Starts n threads, each in one wait(old).
    void start_waiters(int n, value old) {
        for (int i = 0; i < n; ++i) {
            threads_.emplace_back([this, old] {
                started_.fetch_add(1);
                Case::wait(obj_, old);
                returned_.fetch_add(1);
            });
        }
    }

    // Returns once the n waiters started are asleep (pool path: seen on the
    // wait list, then a moment; native path: started, then the settle pause).
    void await_asleep(int n) {
        if (native()) {
            while (started_.load() < n) {
                std::this_thread::yield();
            }
            std::this_thread::sleep_for(nt::settle);
        } else {
            while (registered() < static_cast<std::uint64_t>(n)) {
                ASSERT_EQ(returned(), 0) << "a waiter returned while the value equalled old";
                std::this_thread::yield();
            }
            // The last one may still be between giving up the lock and
            // sleeping: a wake then finds it awake (a spurious return).
            std::this_thread::sleep_for(nt::last_steps);
        }
    }

    // After a failure too: frees every waiter, then joins them.
    void release_all() {
        if (returned() < static_cast<int>(threads_.size())) {
            Case::store(obj_, Case::v(2));
            while (returned() < static_cast<int>(threads_.size())) {
                Case::notify_all(obj_);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        for (std::thread& t : threads_) {
            t.join();
        }
        threads_.clear();
    }

    static std::string case_name() {
        return ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name();
    }

    typename Case::object obj_{Case::v(0)};
    nt::watchdog guard_{"wait test", nt::hang_limit};

private:
    std::atomic<int> started_{0};
    std::atomic<int> returned_{0};
    std::vector<std::thread> threads_;
};

using cases = ::testing::Types<member_case<int>, member_case<long long>, member_case<nt::wide16>,
                               member_case<nt::wide32>, ref_case<int>, ref_case<long long>, ref_case<nt::wide16>,
                               ref_case<nt::wide32>, free_case<int>, free_case<nt::wide32>, flag_case,
                               flag_free_case
#if __has_builtin(__builtin_clear_padding)  // without it, padded structs are rejected by design
                               ,
                               padded_case<nt::padded_int8>, padded_case<nt::padded_wide16>,
                               padded_case<nt::padded_wide24>
#endif
                               >;

struct case_names {
    template <class Case>
    static std::string GetName(int) {
        std::string mechanism = nt::waits_natively<typename Case::waited>() ? "native" : "pool";
        return std::string(Case::name) + "_" + std::to_string(sizeof(typename Case::waited)) + "byte_" + mechanism;
    }
};

TYPED_TEST_SUITE(Wait, cases, case_names);

constexpr int several = 4;

TYPED_TEST(Wait, ReturnsAtOnceWhenTheValueAlreadyDiffers) {
    using C = TypeParam;
    C::wait(this->obj_, C::v(1));  // holds v(0)
    C::store(this->obj_, C::v(1));
    C::wait(this->obj_, C::v(0));
    EXPECT_EQ(this->registered(), 0u) << "nothing stays registered";
}

TYPED_TEST(Wait, BlocksUntilTheValueChangesAndANotifyFollows) {
    using C = TypeParam;
    this->start_waiters(1, C::v(0));
    this->await_asleep(1);

    // A notify without a change: the waiter re-reads, and sleeps on.
    C::notify_all(this->obj_);
    std::this_thread::sleep_for(nt::settle);
    EXPECT_EQ(this->returned(), 0) << "returned while the value equalled old";

    // Asleep, it learns of a change only through a notify: no time-out
    // stands in for one. Checked where the probe proves it asleep: on the
    // native path a waiter kept off the cores past the settle pauses would
    // still be spinning, see the change, and rightly return.
    C::store(this->obj_, C::v(1));
    if (!this->native()) {
        std::this_thread::sleep_for(nt::settle);
        EXPECT_EQ(this->returned(), 0) << "woke without a notify";
        EXPECT_EQ(this->registered(), 1u);
    }
    C::notify_one(this->obj_);
    ASSERT_TRUE(nt::eventually([&] { return this->returned() == 1; })) << "the notify did not wake the waiter";
}

TYPED_TEST(Wait, NotifyOneWakesOneAndTheRestSleepUntilNotifiedAgain) {
    using C = TypeParam;
    this->start_waiters(several, C::v(0));
    this->await_asleep(several);

    C::store(this->obj_, C::v(1));
    C::notify_one(this->obj_);
    ASSERT_TRUE(nt::eventually([&] { return this->returned() >= 1; })) << "notify_one woke nobody";
    std::this_thread::sleep_for(nt::settle);
    int const woken = this->returned();
    // More than one is a spurious wake the contract allows; all of them is
    // what a notify_all would do.
    std::printf("[ counts   ] %s: notify_one woke %d of %d\n", this->case_name().c_str(), woken, several);
    EXPECT_LT(woken, several) << "notify_one woke every waiter";
    if (!this->native()) {
        EXPECT_EQ(this->registered(), static_cast<std::uint64_t>(several - woken)) << "the rest still asleep";
    }

    // Each further notify_one wakes at least one more.
    while (this->returned() < several) {
        int const before = this->returned();
        C::notify_one(this->obj_);
        ASSERT_TRUE(nt::eventually([&] { return this->returned() > before; }))
            << "notify_one woke nobody with " << several - before << " asleep";
    }
}

TYPED_TEST(Wait, NotifyAllWakesEveryWaiter) {
    using C = TypeParam;
    this->start_waiters(several, C::v(0));
    this->await_asleep(several);

    C::store(this->obj_, C::v(1));
    C::notify_all(this->obj_);
    ASSERT_TRUE(nt::eventually([&] { return this->returned() == several; }))
        << "notify_all woke " << this->returned() << " of " << several;
}

TYPED_TEST(Wait, ChangeAndChangeBackThenARealChangeWakesEveryWaiter) {
    using C = TypeParam;
    this->start_waiters(several, C::v(0));
    this->await_asleep(several);

    // ABA: the waiters woken find old again and sleep on.
    C::store(this->obj_, C::v(1));
    C::store(this->obj_, C::v(0));
    C::notify_all(this->obj_);
    std::this_thread::sleep_for(nt::settle);
    EXPECT_EQ(this->returned(), 0) << "returned while the value equalled old";
    if (!this->native()) {
        EXPECT_EQ(this->registered(), static_cast<std::uint64_t>(several));
    }

    C::store(this->obj_, C::v(2));
    C::notify_all(this->obj_);
    ASSERT_TRUE(nt::eventually([&] { return this->returned() == several; }))
        << "after the real change, notify_all woke " << this->returned() << " of " << several;
}

// ---- Which mechanism -------------------------------------------------------

#if defined(_WIN32) && !defined(NALVO_ATOMIC_TEST_WITHOUT_NATIVE_WAIT)
constexpr bool system_waits_natively = true;  // Windows 8 and later, and Wine
#else
constexpr bool system_waits_natively = false;  // the host, or the test switch
#endif

TEST(WaitMechanism, NativeFunctionsAreUsedExactlyWhereTheSystemHasThem) {
    EXPECT_EQ(nalvo::atomics::detail::native_wait_function() != nullptr, system_waits_natively);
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
        EXPECT_TRUE(nt::eventually([&] { return nt::registered_waiters(Case::address(obj)) == 1; }))
            << "a waiter that should sleep on the wait list never registered";
    } else {
        std::this_thread::sleep_for(nt::settle);
        EXPECT_EQ(nt::registered_waiters(Case::address(obj)), 0u) << "a native-path waiter registered";
    }
    EXPECT_FALSE(returned.load());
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
    expect_on_wait_list<member_case<nt::wide16>>(true);
    expect_on_wait_list<member_case<nt::wide32>>(true);
}

} // namespace
