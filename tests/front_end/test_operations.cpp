// The generic operations of nalvo::atomic<T> and nalvo::atomic_ref<T>, one
// thread, over the table of value types (support/value_table.hpp): members
// and non-member functions, success and failure paths, the lock-free
// queries.
// (Construction and the integer, floating-point and pointer forms are in
// test_operations_by_kind.cpp: two units that compile in parallel.)
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "front_end/memory_orders.hpp"
#include "front_end/typed_cases.hpp"
#include "support/expect.hpp"
#include "support/typed_test.hpp"

namespace nalvo::test {
namespace {

// The ways to call compare-exchange: member or non-member, weak or strong,
// one order or a success/failure pair.
struct cas_form {
    char const* name;
    bool non_member;
    bool weak;
    // When false, call_cas never reads `failure`: the member form passes `success` alone, and the
    // non-member form passes no order at all.
    bool two_orders;
    std::memory_order success;
    std::memory_order failure;
};
constexpr cas_form cas_forms[] = {
    {"strong", false, false, false, std::memory_order_seq_cst, std::memory_order_seq_cst},
    {"strong(acq_rel)", false, false, false, std::memory_order_acq_rel, std::memory_order_seq_cst},
    {"strong(release)", false, false, false, std::memory_order_release, std::memory_order_seq_cst},
    {"strong(acquire, relaxed)", false, false, true, std::memory_order_acquire, std::memory_order_relaxed},
    {"strong(relaxed, relaxed)", false, false, true, std::memory_order_relaxed, std::memory_order_relaxed},
    {"weak", false, true, false, std::memory_order_seq_cst, std::memory_order_seq_cst},
    {"weak(acq_rel)", false, true, false, std::memory_order_acq_rel, std::memory_order_seq_cst},
    {"weak(release, relaxed)", false, true, true, std::memory_order_release, std::memory_order_relaxed},
    {"weak(seq_cst, acquire)", false, true, true, std::memory_order_seq_cst, std::memory_order_acquire},
    {"atomic_compare_exchange_strong", true, false, false, std::memory_order_seq_cst, std::memory_order_seq_cst},
    {"atomic_compare_exchange_weak", true, true, false, std::memory_order_seq_cst, std::memory_order_seq_cst},
    {"atomic_compare_exchange_strong_explicit", true, false, true, std::memory_order_acq_rel,
     std::memory_order_acquire},
    {"atomic_compare_exchange_weak_explicit", true, true, true, std::memory_order_release, std::memory_order_relaxed},
};

template <class Ref, class T>
bool call_cas(cas_form const& f, Ref& r, T& expected, T desired) {
    if constexpr (requires { nalvo::atomic_compare_exchange_strong(&r, &expected, desired); }) {
        if (f.non_member) {
            if (f.two_orders) {
                return f.weak
                           ? nalvo::atomic_compare_exchange_weak_explicit(&r, &expected, desired, f.success, f.failure)
                           : nalvo::atomic_compare_exchange_strong_explicit(&r, &expected, desired, f.success,
                                                                            f.failure);
            }
            return f.weak ? nalvo::atomic_compare_exchange_weak(&r, &expected, desired)
                          : nalvo::atomic_compare_exchange_strong(&r, &expected, desired);
        }
    }
    if (f.two_orders) {
        return f.weak ? r.compare_exchange_weak(expected, desired, f.success, f.failure)
                      : r.compare_exchange_strong(expected, desired, f.success, f.failure);
    }
    return f.weak ? r.compare_exchange_weak(expected, desired, f.success)
                  : r.compare_exchange_strong(expected, desired, f.success);
}

// Each Case supplies a value type and a holder, whose get() gives the atomic or atomic_ref under
// test and whose is_ref tells which. One test body thus serves both.
template <class Case>
class Operations : public ::testing::Test {};
NALVO_TYPED_TEST_SUITE(Operations, all_cases, case_names);

NALVO_TYPED_TEST(Operations, StoreThenLoadInEveryOrderAndForm) {
    using T = typename TypeParam::value_type;
    using V = values<T>;
    typename TypeParam::holder h(V::make(1));
    auto& a = h.get();
    NALVO_EXPECT_EQ(a.load(), V::make(1));
    std::uint64_t n = 2;
    for (std::memory_order const store_order : store_orders) {
        for (std::memory_order const load_order : load_orders) {
            a.store(V::make(n), store_order);
            NALVO_EXPECT_EQ(a.load(load_order), V::make(n))
                << "store " << int(store_order) << " load " << int(load_order);
            ++n;
        }
    }
    a.store(V::make(100));
    T const converted = a;
    NALVO_EXPECT_EQ(converted, V::make(100));
    NALVO_EXPECT_EQ(a = V::make(101), V::make(101));
    NALVO_EXPECT_EQ(a.load(), V::make(101));
    if constexpr (!TypeParam::holder::is_ref) {
        nalvo::atomic_store(&a, V::make(102));
        NALVO_EXPECT_EQ(nalvo::atomic_load(&a), V::make(102));
        nalvo::atomic_store_explicit(&a, V::make(103), std::memory_order_release);
        NALVO_EXPECT_EQ(nalvo::atomic_load_explicit(&a, std::memory_order_acquire), V::make(103));
        nalvo::atomic_init(&a, V::make(104));
        NALVO_EXPECT_EQ(a.load(), V::make(104));
    }
}

NALVO_TYPED_TEST(Operations, ExchangeReturnsThePreviousValue) {
    using T = typename TypeParam::value_type;
    using V = values<T>;
    typename TypeParam::holder h(V::make(1));
    auto& a = h.get();
    // Invariant: between steps the object holds V::make(n). The first exchange writes make(2) and
    // must return make(1), then n becomes 2. Each exchange below needs its own increment to keep
    // this true, and the final load checks it once more.
    std::uint64_t n = 1;
    for (std::memory_order const order : rmw_orders) {
        NALVO_EXPECT_EQ(a.exchange(V::make(n + 1), order), V::make(n)) << "order " << int(order);
        ++n;
    }
    NALVO_EXPECT_EQ(a.exchange(V::make(n + 1)), V::make(n));
    ++n;
    if constexpr (!TypeParam::holder::is_ref) {
        NALVO_EXPECT_EQ(nalvo::atomic_exchange(&a, V::make(n + 1)), V::make(n));
        ++n;
        NALVO_EXPECT_EQ(nalvo::atomic_exchange_explicit(&a, V::make(n + 1), std::memory_order_acq_rel), V::make(n));
        ++n;
    }
    NALVO_EXPECT_EQ(a.load(), V::make(n));
}

NALVO_TYPED_TEST(Operations, CompareExchangeSucceedsOnEqualAndReportsTheValueOtherwise) {
    using T = typename TypeParam::value_type;
    using V = values<T>;
    for (cas_form const& form : cas_forms) {
        if (TypeParam::holder::is_ref && form.non_member) {
            continue; // the non-member functions take atomic<T>*, as in <atomic>
        }
        SCOPED_TRACE(form.name);
        typename TypeParam::holder h(V::make(10));
        auto& a = h.get();

        // Success: the value becomes `desired`; `expected` keeps its value.
        T expected = V::make(10);
        bool exchanged = call_cas(form, a, expected, V::make(11));
        for (int retry = 0; form.weak && !exchanged && expected == V::make(10) && retry < 1000; ++retry) {
            exchanged = call_cas(form, a, expected, V::make(11)); // weak may fail spuriously
        }
        NALVO_EXPECT_TRUE(exchanged);
        NALVO_EXPECT_EQ(expected, V::make(10));
        NALVO_EXPECT_EQ(a.load(), V::make(11));

        // Failure: nothing is stored; `expected` receives the value found.
        expected = V::make(20);
        NALVO_EXPECT_FALSE(call_cas(form, a, expected, V::make(21)));
        NALVO_EXPECT_EQ(expected, V::make(11));
        NALVO_EXPECT_EQ(a.load(), V::make(11));

        // The value found makes the next attempt succeed.
        exchanged = call_cas(form, a, expected, V::make(12));
        for (int retry = 0; form.weak && !exchanged && retry < 1000; ++retry) {
            exchanged = call_cas(form, a, expected, V::make(12));
        }
        NALVO_EXPECT_TRUE(exchanged);
        NALVO_EXPECT_EQ(a.load(), V::make(12));
    }
}

NALVO_TYPED_TEST(Operations, LockFreeQueriesFollowTheSizeRule) {
    using T = typename TypeParam::value_type;
    using V = values<T>;
    typename TypeParam::holder h(V::make(1));
    auto& a = h.get();
    using A = std::remove_reference_t<decltype(a)>;
    // The compile-time constant and the query on the object must give the same answer.
    NALVO_EXPECT_EQ(A::is_always_lock_free, V::lock_free);
    NALVO_EXPECT_EQ(a.is_lock_free(), V::lock_free);
    NALVO_EXPECT_EQ(nalvo::atomic_ref<T>::required_alignment, V::alignment);
    // A reference works on storage it does not own, so the holder has to align that storage to
    // required_alignment, which can be stricter than alignof(T).
    NALVO_EXPECT_EQ(reinterpret_cast<std::uintptr_t>(h.storage()) % V::alignment, 0u);
    if constexpr (!TypeParam::holder::is_ref) {
        NALVO_EXPECT_EQ(nalvo::atomic_is_lock_free(&a), V::lock_free);
        // Equal sizes mean that the atomic has no room for a lock of its own, so types that need
        // one must find it outside the object. Alignment may still be raised, as long as it
        // divides sizeof(T).
        NALVO_EXPECT_EQ(sizeof(nalvo::atomic<T>), sizeof(T));
        NALVO_EXPECT_EQ(alignof(nalvo::atomic<T>), V::alignment);
    }
}

} // namespace
} // namespace nalvo::test
