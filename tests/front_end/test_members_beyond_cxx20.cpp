// What the front end offers beyond C++20's std::atomic: C++26's fetch_max /
// fetch_min, atomic_ref<const T> and atomic_ref<volatile T> with address();
// the volatile timed waits; the public query of each type's mechanism; and,
// on every compiler, the padding-free types that have floating-point members
// and the types that are all padding.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include <nalvo/atomic.hpp>

#include "support/expect.hpp"
#include "support/watchdog.hpp"

namespace nt = nalvo::test;
using namespace std::chrono_literals;

namespace {

// ---- fetch_max / fetch_min ------------------------------------------------------

template <class T>
struct min_max_case {
    T start, operand;
    T max_after, min_after; // what each leaves behind; each returns `start`
};

// Runs one case through three routes: members of atomic, atomic_ref over a plain variable, and the
// non-member functions on a volatile atomic. The value goes back to `start` before each fetch_min;
// otherwise the minimum would be taken from what fetch_max left behind.
template <class T>
void check_min_max(min_max_case<T> const& c) {
    nalvo::atomic<T> a{c.start};
    NALVO_EXPECT_EQ(a.fetch_max(c.operand), c.start);
    NALVO_EXPECT_EQ(a.load(), c.max_after);
    a.store(c.start);
    NALVO_EXPECT_EQ(a.fetch_min(c.operand, nalvo::memory_order_acq_rel), c.start);
    NALVO_EXPECT_EQ(a.load(), c.min_after);

    T plain = c.start;
    nalvo::atomic_ref<T> r(plain);
    NALVO_EXPECT_EQ(r.fetch_max(c.operand, nalvo::memory_order_relaxed), c.start);
    NALVO_EXPECT_EQ(plain, c.max_after);
    plain = c.start;
    NALVO_EXPECT_EQ(r.fetch_min(c.operand), c.start);
    NALVO_EXPECT_EQ(plain, c.min_after);

    nalvo::atomic<T> volatile v{c.start};
    NALVO_EXPECT_EQ(nalvo::atomic_fetch_max(&v, c.operand), c.start);
    NALVO_EXPECT_EQ(v.load(), c.max_after);
    v.store(c.start);
    NALVO_EXPECT_EQ(nalvo::atomic_fetch_min_explicit(&v, c.operand, nalvo::memory_order_seq_cst), c.start);
    NALVO_EXPECT_EQ(v.load(), c.min_after);
}

TEST(FetchMaxMin, StoreTheLargerOrSmallerAndReturnTheValueBefore) {
    check_min_max<signed char>({-5, 3, 3, -5});
    check_min_max<unsigned char>({200, 7, 200, 7});
    check_min_max<short>({-300, -301, -300, -301});
    check_min_max<int>({4, 4, 4, 4});
    check_min_max<int>({-1, 1, 1, -1});
    check_min_max<unsigned>({0xFFFF'FFFFu, 1, 0xFFFF'FFFFu, 1}); // unsigned: no sign in the comparison
    check_min_max<long long>({INT64_MIN, INT64_MAX, INT64_MAX, INT64_MIN});
    check_min_max<unsigned long long>({1, ~0ull, ~0ull, 1});
    static long long items[3];
    check_min_max<long long*>({&items[1], &items[2], &items[2], &items[1]});
    check_min_max<long long*>({&items[1], &items[0], &items[1], &items[0]});
#if defined(__SIZEOF_INT128__) && !defined(__STRICT_ANSI__)
    __extension__ typedef __int128 int128;
    check_min_max<int128>({-(int128{1} << 100), int128{1} << 90, int128{1} << 90, -(int128{1} << 100)});
#endif
}

// Many threads race to raise (and lower) one value: it ends at the largest
// (smallest) value offered, exactly, whatever the interleaving.
TEST(FetchMaxMin, ContendedUpdatesEndAtTheExtreme) {
    nt::watchdog const guard("contended fetch_max / fetch_min", nt::hang_limit);
    constexpr int threads = 8;
    constexpr int per_thread = 20000;
    // Zero is a fair start for both: the offers are never negative, so their negations are never
    // above zero, and thread 0 offers 0 itself at i = 0.
    nalvo::atomic<long long> highest{0};
    nalvo::atomic<long long> lowest{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < per_thread; ++i) {
                // The remainder makes the offers rise and fall: in thread 0, i = 126 offers 997794
                // and i = 127 offers 5710, which must leave the maximum alone. The largest sum
                // before the remainder is 159105184, so the int arithmetic does not overflow.
                long long const offer = static_cast<long long>((i * 7919 + t * 104729) % 1'000'003);
                // Relaxed order is enough, because a read-modify-write acts on the latest value in
                // the object's modification order whatever its memory order. The joins below make
                // the final loads see the finished result.
                highest.fetch_max(offer, nalvo::memory_order_relaxed);
                lowest.fetch_min(-offer, nalvo::memory_order_relaxed);
            }
        });
    }
    for (auto& w : workers) {
        w.join();
    }
    // Replays the offers on one thread. The formula must stay identical to the one in the workers,
    // or the expected extreme is wrong.
    long long expected = 0;
    for (int t = 0; t < threads; ++t) {
        for (int i = 0; i < per_thread; ++i) {
            expected = std::max(expected, static_cast<long long>((i * 7919 + t * 104729) % 1'000'003));
        }
    }
    NALVO_EXPECT_EQ(highest.load(), expected);
    NALVO_EXPECT_EQ(lowest.load(), -expected);
}

// ---- atomic_ref<const T>, atomic_ref<volatile T>, address() -----------------------

struct wide32 {
    std::uint64_t a, b, c, d;
};

// Asks only whether the expression compiles; nothing is loaded or stored.
template <class T>
concept can_store = requires(T r) { r.store(r.load()); };

TEST(AtomicRefQualified, ConstReadsAndWaitsVolatileDoesEverything) {
    static_assert(!can_store<nalvo::atomic_ref<int const>>);
    static_assert(can_store<nalvo::atomic_ref<int volatile>>);
    static_assert(std::is_same_v<nalvo::atomic_ref<int const>::value_type, int>);

    int value = 7;
    nalvo::atomic_ref<int const> reader(value);
    NALVO_EXPECT_TRUE(reader.address() == &value);
    NALVO_EXPECT_EQ(reader.load(), 7);
    NALVO_EXPECT_FALSE(reader.wait_for(7, 1ms));
    NALVO_EXPECT_TRUE(reader.wait_until(8, std::chrono::steady_clock::now() + 1h));
    reader.notify_all();

    int volatile shared = 1;
    nalvo::atomic_ref<int volatile> writer(shared);
    NALVO_EXPECT_TRUE(writer.address() == &shared);
    NALVO_EXPECT_EQ(writer.fetch_add(2), 1);
    NALVO_EXPECT_EQ(writer.exchange(5), 3);
    NALVO_EXPECT_EQ(shared, 5);

    wide32 const constant{1, 2, 3, 4};
    nalvo::atomic_ref<wide32 const> pooled(constant);
    NALVO_EXPECT_EQ(pooled.load().d, 4u);
    NALVO_EXPECT_FALSE(pooled.wait_for(wide32{1, 2, 3, 4}, 1ms));
}

// ---- Volatile timed waits ---------------------------------------------------------

TEST(VolatileTimedWaits, BehaveAsThePlainOnes) {
    nalvo::atomic<int> volatile number{3};
    NALVO_EXPECT_FALSE(number.wait_for(3, 1ms));
    NALVO_EXPECT_TRUE(number.wait_for(2, 1h));
    // The deadlines come from both system_clock and steady_clock, so wait_until has to accept
    // either.
    NALVO_EXPECT_FALSE(number.wait_until(3, std::chrono::system_clock::now() + 1ms, nalvo::memory_order_acquire));
    NALVO_EXPECT_FALSE(nalvo::atomic_wait_for_explicit(&number, 3, 1ms, nalvo::memory_order_relaxed));
    NALVO_EXPECT_TRUE(nalvo::atomic_wait_until(&number, 4, std::chrono::steady_clock::now() + 1h));

    nalvo::atomic_flag volatile flag;
    NALVO_EXPECT_FALSE(flag.wait_for(false, 1ms));
    // Setting the flag swaps the outcomes: waiting on false now returns at once, and waiting on
    // true times out.
    flag.test_and_set();
    NALVO_EXPECT_TRUE(nalvo::atomic_flag_wait_for(&flag, false, 1h));
    NALVO_EXPECT_FALSE(nalvo::atomic_flag_wait_until(&flag, true, std::chrono::steady_clock::now() + 1ms));

    // The sleep makes it likely that the main thread is already waiting, but the result does not
    // depend on it: if the store comes first, the wait finds 9 instead of 3 and returns true. The
    // store must precede the notification, so that a woken waiter sees the new value.
    std::thread changer([&] {
        std::this_thread::sleep_for(10ms);
        number.store(9);
        number.notify_all();
    });
    NALVO_EXPECT_TRUE(number.wait_for(3, 1h));
    changer.join();
}

// ---- The public query ---------------------------------------------------------------

TEST(MechanismQuery, TellsHowEachTypeIsMadeAtomicAndWhereItWaits) {
    static_assert(nalvo::update_mechanism_of<char> == nalvo::update_mechanism::lock_free);
    static_assert(nalvo::update_mechanism_of<std::uint64_t> == nalvo::update_mechanism::lock_free);
    static_assert(nalvo::update_mechanism_of<std::complex<double>> == nalvo::update_mechanism::lock_free);
    static_assert(nalvo::update_mechanism_of<wide32> == nalvo::update_mechanism::lock_pool);
    static_assert(nalvo::update_mechanism_of<char[3]> == nalvo::update_mechanism::lock_pool);
#if defined(_WIN32)
    // This program links the DLL, which finds the system's address wait.
    auto const small = nalvo::wait_mechanism::address_wait;
#else
    auto const small = nalvo::wait_mechanism::wait_lists;
#endif
    NALVO_EXPECT_TRUE(nalvo::wait_mechanism_of<int>() == small);
    NALVO_EXPECT_TRUE(nalvo::wait_mechanism_of<std::uint64_t>() == small);
    NALVO_EXPECT_TRUE(nalvo::wait_mechanism_of<std::complex<double>>() == nalvo::wait_mechanism::wait_lists);
    NALVO_EXPECT_TRUE(nalvo::wait_mechanism_of<wide32>() == nalvo::wait_mechanism::wait_lists);
    static_assert(nalvo::waits_on_address_where_available<std::uint64_t>);
    static_assert(!nalvo::waits_on_address_where_available<std::complex<double>>);

    // One bucket per 64-byte line, every index within the pool, neighbours
    // in different buckets.
    alignas(64) static unsigned char lines[4][64];
    unsigned const first = nalvo::lock_pool_bucket(&lines[0][0]);
    NALVO_EXPECT_EQ(nalvo::lock_pool_bucket(&lines[0][63]), first);
    NALVO_EXPECT_TRUE(nalvo::lock_pool_bucket(&lines[1][0]) != first);
    for (auto const& line : lines) {
        NALVO_EXPECT_LT(nalvo::lock_pool_bucket(&line), nalvo::atomics::detail::lock_pool::bucket_count);
    }
}

// ---- Padding-free types with floating-point members, and all-padding types ----------

struct point {
    float x, y;
};
// Three floats make 12 bytes, a size that is not a power of two.
struct colour {
    float r, g, b;
};
// Two 8-byte members of different kinds fill 16 bytes without a gap.
struct money {
    double amount;
    long long cents;
};
struct samples {
    float v[3];
};
struct nothing {};

// Takes the object from a to b by compare-exchange and back to a by exchange. The types define no
// comparison of their own for this test to rely on, so the value returned is compared as bytes,
// which is sound only because they have no padding.
template <class T>
void exchange_round_trip(T a, T b) {
    nalvo::atomic<T> object{a};
    T expected = a;
    NALVO_EXPECT_TRUE(object.compare_exchange_strong(expected, b));
    // The object holds b by now, so this wait must time out; a true result would mean that equal
    // values compared as different.
    NALVO_EXPECT_FALSE(object.wait_for(b, 1ms));
    T const old = object.exchange(a);
    NALVO_EXPECT_EQ(std::memcmp(&old, &b, sizeof(T)), 0);
}

TEST(PaddingFreeTypes, WorkOnEveryCompiler) {
    exchange_round_trip(point{1, 2}, point{3, 4});
    exchange_round_trip(colour{1, 2, 3}, colour{4, 5, 6});
    exchange_round_trip(money{1.5, 150}, money{2.5, 250});
    exchange_round_trip(samples{{1, 2, 3}}, samples{{4, 5, 6}});
    exchange_round_trip(std::complex<double>(1, 2), std::complex<double>(3, 4));
}

// Every value of these equals every other: compare-exchange always succeeds,
// and the value never differs from any `old`, so a timed wait times out.
TEST(PaddingFreeTypes, AllPaddingTypesHaveOneValue) {
    nalvo::atomic<nothing> empty{};
    nothing e{};
    NALVO_EXPECT_TRUE(empty.compare_exchange_strong(e, nothing{}));
    NALVO_EXPECT_FALSE(empty.wait_for(nothing{}, 1ms));
    // nullptr_t occupies the size of a pointer, but its bytes carry no value, so they must not
    // influence the comparison.
    nalvo::atomic<std::nullptr_t> null{};
    std::nullptr_t n{};
    NALVO_EXPECT_TRUE(null.compare_exchange_strong(n, nullptr));
    NALVO_EXPECT_FALSE(null.wait_for(nullptr, 1ms));
}

} // namespace
