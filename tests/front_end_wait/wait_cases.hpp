// The wait suites' cases, one interface over one value type each, and the
// fixture they share: threads in waits on one object, seen asleep before the
// test acts (on the wait list for the pool path, after a settle pause for the
// native one: see wait_probe.hpp), and freed and joined after a failure too.
#pragma once

#include <nalvo/atomic.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/expect.hpp"
#include "support/value_table.hpp"
#include "support/wait_mechanism.hpp"
#include "support/watchdog.hpp"
#include "wait_probe.hpp"
#include "wait_timing.hpp"

namespace nalvo::test::wait_cases {

namespace nt = nalvo::test;

// ---- Cases: one interface over one value type ----------------------------
// Each gives an object holding a value, its address (the waited-on bytes),
// and the wait, store and notify operations. `v(n)` are its values: v(0),
// v(1) and v(2) with v(0) != v(1) and v(0) != v(2).

template <class T>
struct member_case {
    static constexpr char const* name = "atomic";
    using value = T;
    using waited = T; // decides the mechanism
    struct object {
        nalvo::atomic<T> a;
        explicit object(T v) : a(v) {}
    };
    static_assert(sizeof(nalvo::atomic<T>) == sizeof(T));
    static value v(int n) { return nt::distinct<T>(n); }
    static void const volatile* address(object const& o) { return &o.a; }
    static void wait(object const& o, value old) { o.a.wait(old); }
    template <class D>
    static bool wait_for(object const& o, value old, D rel) {
        return o.a.wait_for(old, rel);
    }
    template <class P>
    static bool wait_until(object const& o, value old, P abs) {
        return o.a.wait_until(old, abs, std::memory_order_acquire);
    }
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
    static value v(int n) { return nt::distinct<T>(n); }
    static void const volatile* address(object const& o) { return &o.plain; }
    static nalvo::atomic_ref<T> ref(object const& o) { return nalvo::atomic_ref<T>(const_cast<T&>(o.plain)); }
    static void wait(object const& o, value old) { ref(o).wait(old); }
    template <class D>
    static bool wait_for(object const& o, value old, D rel) {
        return ref(o).wait_for(old, rel, std::memory_order_relaxed);
    }
    template <class P>
    static bool wait_until(object const& o, value old, P abs) {
        return ref(o).wait_until(old, abs);
    }
    static void store(object& o, value v) { nalvo::atomic_ref<T>(o.plain).store(v); }
    static void notify_one(object& o) { nalvo::atomic_ref<T>(o.plain).notify_one(); }
    static void notify_all(object& o) { nalvo::atomic_ref<T>(o.plain).notify_all(); }
};

template <class T>
struct free_case : member_case<T> {
    static constexpr char const* name = "non_member";
    using object = typename member_case<T>::object;
    static void wait(object const& o, T old) { nalvo::atomic_wait_explicit(&o.a, old, std::memory_order_acquire); }
    template <class D>
    static bool wait_for(object const& o, T old, D rel) {
        return nalvo::atomic_wait_for(&o.a, old, rel);
    }
    template <class P>
    static bool wait_until(object const& o, T old, P abs) {
        return nalvo::atomic_wait_until_explicit(&o.a, old, abs, std::memory_order_seq_cst);
    }
    static void store(object& o, T v) { nalvo::atomic_store(&o.a, v); }
    static void notify_one(object& o) { nalvo::atomic_notify_one(&o.a); }
    static void notify_all(object& o) { nalvo::atomic_notify_all(&o.a); }
};

// atomic_ref<T> to a padded T whose padding bytes differ from those of
// every value the test passes: the object starts with padding 0x5a, written
// in memory; stores clear it; waiters pass `old` with padding 0xa5 (as far
// as the copies of a T keep it). A wait that compared padding would take
// old for a changed value and return without sleeping (a timed one: before
// its deadline).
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
    static value v(int n) { return nt::distinct<T>(n); }
    static T& ref(object const& o) { return const_cast<T&>(o.plain); }
    static void const volatile* address(object const& o) { return &o.plain; }
    static void wait(object const& o, value old) { nalvo::atomic_ref<T>(ref(o)).wait(nt::with_padding(old, 0xa5)); }
    template <class D>
    static bool wait_for(object const& o, value old, D rel) {
        return nalvo::atomic_ref<T>(ref(o)).wait_for(nt::with_padding(old, 0xa5), rel);
    }
    template <class P>
    static bool wait_until(object const& o, value old, P abs) {
        return nalvo::atomic_ref<T>(ref(o)).wait_until(nt::with_padding(old, 0xa5), abs);
    }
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
    template <class D>
    static bool wait_for(object const& o, value old, D rel) {
        return o.f.wait_for(old, rel);
    }
    template <class P>
    static bool wait_until(object const& o, value old, P abs) {
        return o.f.wait_until(old, abs);
    }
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
    template <class D>
    static bool wait_for(object const& o, value old, D rel) {
        return nalvo::atomic_flag_wait_for_explicit(&o.f, old, rel, std::memory_order_acquire);
    }
    template <class P>
    static bool wait_until(object const& o, value old, P abs) {
        return nalvo::atomic_flag_wait_until(&o.f, old, abs);
    }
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

// The suites' cases: the members and atomic_ref over the table's wait types,
// the non-member functions (which only forward to the members) over one
// type of each way of sleeping (int, 32 bytes), then the flag's, then
// atomic_ref to each padded type.
using cases =
    joined<::testing::Types, each<member_case, select<in_suite<suite::waits>::keep>>,
           each<ref_case, select<in_suite<suite::waits>::keep>>, type_list<free_case<int>, free_case<nt::quad32>>,
           type_list<flag_case, flag_free_case>, each<padded_case, select<padded_type>>>;

// ---- Fixture ---------------------------------------------------------------

template <class Case>
class waiter_test : public ::testing::Test {
protected:
    using value = typename Case::value;

    ~waiter_test() override { release_all(); }

    static bool native() { return nt::waits_natively<typename Case::waited>(); }
    std::uint64_t registered() const { return nt::registered_waiters(Case::address(obj_)); }
    int returned() const { return returned_.load(); }

    // Starts a thread that runs `wait(obj_)` once.
    void start(std::function<void(typename Case::object const&)> wait) {
        threads_.emplace_back([this, wait] {
            started_.fetch_add(1);
            wait(obj_);
            returned_.fetch_add(1);
        });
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
                NALVO_ASSERT_EQ(returned(), 0) << "a waiter returned while the value equalled old";
                std::this_thread::yield();
            }
            // The last one may still be between giving up the lock and
            // sleeping: a wake then finds it awake (a spurious return).
            std::this_thread::sleep_for(nt::last_steps);
        }
    }

    // After a failure too: frees every waiter, then joins them. Waiters that
    // do not come back from the release within wake_limit (the fault under
    // test lost their wake) are abandoned: the process ends with the
    // failure, not asleep until the watchdog.
    [[gnu::noinline]] void release_all() {
        int const waiters = static_cast<int>(threads_.size());
        if (returned() < waiters) {
            Case::store(obj_, Case::v(2));
            bool const back = nt::eventually([&] {
                Case::notify_all(obj_);
                return returned() >= waiters;
            });
            if (!back) {
                ADD_FAILURE() << waiters - returned() << " of " << waiters
                              << " waiters did not return after the value changed and was notified; abandoned";
                std::fflush(stdout);
                nt::fail_hung();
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

struct case_names {
    template <class Case>
    static std::string GetName(int) {
        std::string mechanism = nt::waits_natively<typename Case::waited>() ? "native" : "pool";
        return std::string(Case::name) + "_" + std::to_string(sizeof(typename Case::waited)) + "byte_" + mechanism;
    }
};

} // namespace nalvo::test::wait_cases
