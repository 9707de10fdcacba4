// 16-byte integers in the GNU modes: every operation, fetch operations
// included, goes through cmpxchg16b, so fetch_add and a compare-exchange loop
// on one object exclude each other.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <thread>
#include <type_traits>
#include <vector>

#include <nalvo/atomic.hpp>

#include "support/expect.hpp"
#include "support/watchdog.hpp"

namespace nalvo::test {
namespace {

__extension__ using int128 = __int128;
__extension__ using uint128 = unsigned __int128;
static_assert(std::is_integral_v<int128> && std::is_integral_v<uint128>, "built in a GNU mode");
static_assert(nalvo::atomic<uint128>::is_always_lock_free);

template <class T>
class Int128 : public ::testing::Test {};
using int128_types = ::testing::Types<int128, uint128>;
TYPED_TEST_SUITE(Int128, int128_types);

// Starts just below 2^64, so that the count carries into the high half.
template <class T>
constexpr T start_value = static_cast<T>((uint128{1} << 64) - 1000);

TYPED_TEST(Int128, FetchOperationsAcrossTheHalves) {
    using T = TypeParam;
    T const base = start_value<T>;
    nalvo::atomic<T> a{base};
    EXPECT_EQ(a.fetch_add(2000), base);
    EXPECT_EQ(a.load(), base + 2000);
    EXPECT_EQ(a.fetch_sub(2000), base + 2000);
    EXPECT_EQ(++a, base + 1);
    EXPECT_EQ(a--, base + 1);
    T const high_bit = static_cast<T>(uint128{1} << 100);
    EXPECT_EQ(a.fetch_or(high_bit), base);
    EXPECT_EQ(a.fetch_and(static_cast<T>(~high_bit)), static_cast<T>(base | high_bit));
    EXPECT_EQ(a.fetch_xor(high_bit), base);
    EXPECT_EQ(a ^= high_bit, base);
    EXPECT_EQ(nalvo::atomic_fetch_add(&a, 1), base);
    EXPECT_EQ(a.load(), base + 1);
}

// The store_ forms (C++26) do what the fetch_ forms do, across the halves,
// on atomic and atomic_ref, with the free functions too.
TYPED_TEST(Int128, StoreFormsAcrossTheHalves) {
    using T = TypeParam;
    T const base = start_value<T>;
    T const high_bit = static_cast<T>(uint128{1} << 100);
    nalvo::atomic<T> a{base};
    a.store_add(2000);
    EXPECT_TRUE(a.load() == base + 2000);
    a.store_sub(2000, std::memory_order_release);
    a.store_or(high_bit);
    EXPECT_TRUE(a.load() == static_cast<T>(base | high_bit));
    a.store_xor(high_bit, std::memory_order_relaxed);
    a.store_and(static_cast<T>(~T{1}));
    EXPECT_TRUE(a.load() == static_cast<T>(base & ~T{1}));
    a.store_max(static_cast<T>(high_bit + 1));
    EXPECT_TRUE(a.load() == static_cast<T>(high_bit + 1));
    a.store_min(base, std::memory_order_seq_cst);
    EXPECT_TRUE(a.load() == base);
    nalvo::atomic_store_add(&a, 1);
    nalvo::atomic_store_max_explicit(&a, T{0}, std::memory_order_relaxed);
    EXPECT_TRUE(a.load() == base + 1);

    T plain = base;
    nalvo::atomic_ref<T> ref(plain);
    ref.store_add(1000);
    ref.store_min(static_cast<T>(base + 1));
    ref.store_xor(high_bit);
    EXPECT_TRUE(plain == static_cast<T>((base + 1) ^ high_bit));
}

// Half the threads add with fetch_add (atomic and atomic_ref), half with a
// compare-exchange loop: no increment is lost.
TYPED_TEST(Int128, FetchAddRacingACompareExchangeLoopIsExact) {
    using T = TypeParam;
    constexpr int threads_per_kind = 2;
    constexpr int rounds = 50000;
    watchdog const guard("16-byte fetch_add against compare-exchange", hang_limit);
    nalvo::atomic<T> a{start_value<T>};
    T& storage = *reinterpret_cast<T*>(&a);
    std::vector<std::thread> threads;
    for (int t = 0; t < threads_per_kind; ++t) {
        threads.emplace_back([&, t] {
            nalvo::atomic_ref<T> ref(storage);
            for (int i = 0; i < rounds; ++i) {
                if (t == 0) {
                    a.fetch_add(1, std::memory_order_relaxed);
                } else {
                    ++ref;
                }
            }
        });
        threads.emplace_back([&] {
            for (int i = 0; i < rounds; ++i) {
                T seen = a.load(std::memory_order_relaxed);
                while (!a.compare_exchange_weak(seen, static_cast<T>(seen + 1), std::memory_order_relaxed)) {
                }
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_TRUE(a.load() == static_cast<T>(start_value<T> + 2 * threads_per_kind * rounds))
        << "lost " << static_cast<long long>(start_value<T> + 2 * threads_per_kind * rounds - a.load());
}

// A fetch_max or fetch_min that changes nothing is still a read-modify-write:
// it returns a value the object held, never halves of two values. Writers
// store values whose halves belong together (high k, low ~k) for a while,
// and readers apply operands that never change them (max with 0, min with
// the largest value) until the writers stop: a fetch that returned its
// unconfirmed first guess, read as two halves, returns torn values.
TYPED_TEST(Int128, FetchMaxAndMinThatChangeNothingReturnWholeValues) {
    using T = TypeParam;
    watchdog const guard(current_test_name() + ": writers and no-change fetches", hang_limit);
    auto const make = [](std::uint64_t k) { return static_cast<T>((uint128{k} << 64) | uint128{~k}); };
    auto const whole = [](T v) {
        auto const bits = static_cast<uint128>(v);
        return static_cast<std::uint64_t>(bits) == ~static_cast<std::uint64_t>(bits >> 64);
    };
    T const largest = std::numeric_limits<T>::max();
    nalvo::atomic<T> a{make(1)};
    std::atomic<int> writing{2};
    std::atomic<long> fetches{0};
    std::atomic<long> torn{0};
    auto const end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    std::vector<std::thread> threads;
    for (int w = 0; w < 2; ++w) {
        threads.emplace_back([&, w] {
            for (std::uint64_t i = 1; i % 1024 != 0 || std::chrono::steady_clock::now() < end; ++i) {
                a.store(make(2 * i + static_cast<std::uint64_t>(w)), std::memory_order_relaxed);
            }
            writing.fetch_sub(1);
        });
    }
    for (int r = 0; r < 2; ++r) {
        threads.emplace_back([&, r] {
            long n = 0;
            long bad = 0;
            for (; writing.load(std::memory_order_relaxed) > 0; ++n) {
                T const seen = r == 0 ? a.fetch_max(T(0), std::memory_order_relaxed) : a.fetch_min(largest);
                bad += whole(seen) ? 0 : 1;
            }
            fetches.fetch_add(n);
            torn.fetch_add(bad);
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(torn.load(), 0) << "of " << fetches.load() << " fetches";
}

} // namespace
} // namespace nalvo::test
