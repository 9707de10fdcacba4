// The bucket table through the exported interface: key selection, handle
// layout, mutual exclusion and the fences.
#include <nalvo/atomic.hpp>
#include <nalvo/date_time.hpp>

// Consumers of the public headers must not get <windows.h>.
#if defined(_WINDOWS_) || defined(_WINDOWS_H) || defined(_INC_WINDOWS)
#error "a public header brought in <windows.h>"
#endif

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include "support/progress.hpp"
#include "support/watchdog.hpp"

namespace pool = nalvo::atomics::detail::lock_pool;

namespace {

// The first 32 bits of a bucket's lock, through its handle (white-box: the
// handle is the bucket's address, and the lock comes first). A thread that
// queues on a held lock changes them: the futex stand-in marks the lock
// contended, and SRW locks record a waiter.
std::uint32_t lock_word(void* bucket) {
    return std::atomic_ref<std::uint32_t>(*static_cast<std::uint32_t*>(bucket)).load(std::memory_order_relaxed);
}

std::uintptr_t handle_of(unsigned long long key) {
    void* const bucket = pool::short_lock(key);
    pool::unlock(bucket);
    return reinterpret_cast<std::uintptr_t>(bucket);
}

} // namespace

TEST(Buckets, KeySelectsBucketByLowEightBits) {
    struct case_t {
        unsigned long long key;
        std::uintptr_t bucket;
    };
    constexpr unsigned long long top = ~0ULL;
    case_t const cases[] = {{0, 0},     {256, 0},   {top - 255, 0},
                            {255, 255}, {511, 255}, {top, 255},
                            {7, 7},     {263, 7},   {0x1234'5678'9abc'de01ULL, 1}};
    std::uintptr_t const base = handle_of(0);
    for (case_t const& c : cases) {
        EXPECT_EQ(handle_of(c.key), base + 64 * c.bucket) << "key " << c.key;
    }
}

TEST(Buckets, HandlesAreCacheLinesInTableOrder) {
    std::uintptr_t const base = handle_of(0);
    EXPECT_EQ(base % 64, 0u);
    for (unsigned long long i = 1; i < 256; ++i) {
        std::uintptr_t const h = handle_of(i);
        EXPECT_EQ(h % 64, 0u) << i;
        EXPECT_EQ(h - handle_of(i - 1), 64u) << i;
    }
    EXPECT_EQ(handle_of(255) - base, 255u * 64u);
}

TEST(Buckets, ShortAndLongLockShareTheLock) {
    void* const a = pool::short_lock(7);
    pool::unlock(a);
    void* const b = pool::long_lock(7);
    pool::unlock(b);
    EXPECT_EQ(a, b);

    // Relocking at once after unlock, from another thread too.
    std::thread([] { pool::unlock(pool::long_lock(7)); }).join();
    pool::unlock(pool::short_lock(7));
}

TEST(Buckets, HeldBucketBlocksOtherKeysWithSameLowBits) {
    nalvo::test::watchdog guard("bucket 7 hand-over", nalvo::test::hang_limit);
    void* const held = pool::short_lock(7);
    std::uint32_t const held_alone = lock_word(held);

    std::atomic<bool> acquired{false};
    std::thread other([&] {
        void* const bucket = pool::long_lock(263);
        acquired.store(true);
        pool::unlock(bucket);
    });
    // Once the lock word changes, the other thread has tried bucket 7 through
    // key 263 and queued on it; a wrong bucket lets it through instead.
    while (lock_word(held) == held_alone && !acquired.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(acquired.load()) << "key 263 got through while bucket 7 was held";
    pool::unlock(held);
    other.join(); // blocks forever, hence the watchdog, if unlock did not hand over
    EXPECT_TRUE(acquired.load());
}

TEST(Buckets, LockGivesMutualExclusionUnderContention) {
    nalvo::test::watchdog guard("contended increments", nalvo::test::hang_limit);
    // Plain, non-atomic data: torn updates (or, under TSan, races) show a
    // broken lock. Keys 5, 261, 517, ... all pick bucket 5.
    struct {
        std::uint64_t a = 0;
        std::uint64_t b = 0;
    } shared;
    constexpr int threads = 6;
    constexpr int rounds = 20000;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            unsigned long long const key = 5 + 256ULL * static_cast<unsigned long long>(t);
            for (int i = 0; i < rounds; ++i) {
                void* const bucket = (i % 2 == 0) ? pool::short_lock(key) : pool::long_lock(key);
                shared.a = shared.a + 1;
                shared.b = shared.a * 2;
                pool::unlock(bucket);
            }
        });
    }
    for (std::thread& w : workers) {
        w.join();
    }
    EXPECT_EQ(shared.a, std::uint64_t{threads} * rounds);
    EXPECT_EQ(shared.b, 2 * shared.a);
}

TEST(Fences, CallableWithAndWithoutABucket) {
    pool::thread_fence();
    pool::signal_fence();
    void* const bucket = pool::short_lock(42);
    pool::thread_fence();
    pool::signal_fence();
    pool::unlock(bucket);
    pool::unlock(pool::short_lock(42)); // the fences left the lock as it was
}

TEST(Fences, ThreadFenceForbidsStoreLoadReordering) {
    // Store-buffer litmus: each thread stores, fences, then loads the other's
    // variable. x86 reorders a store with a later load unless fenced, so
    // both loads seeing 0 means thread_fence is not a full fence.
    // The two sides race only while both run at once, so the litmus catches
    // a missing lock prefix in some runs only: the disassembly check
    // (binary_instructions) is what really holds the prefix. Both stay.
    nalvo::test::watchdog guard("store-buffer litmus", nalvo::test::hang_limit);
    // Rounds meet through hand-offs that sleep when the partner is not
    // running, and stop at max_rounds, or once the budget is spent and at
    // least min_rounds ran: bounded on a loaded machine, never fewer than
    // min_rounds.
    constexpr int max_rounds = 20000;
    constexpr int min_rounds = 2000;
    constexpr auto budget = std::chrono::seconds(10);
    std::atomic<int> x{0}, y{0}, r1{0}, r2{0};
    std::atomic<bool> stop{false};
    nalvo::test::progress start, done;
    std::thread second([&] {
        for (int round = 1;; ++round) {
            start.await(round);
            if (stop.load()) {
                return;
            }
            y.store(1, std::memory_order_relaxed);
            pool::thread_fence();
            r2.store(x.load(std::memory_order_relaxed), std::memory_order_relaxed);
            done.publish(round);
        }
    });
    auto const began = std::chrono::steady_clock::now();
    int both_zero = 0;
    int both_one = 0; // rounds in which the two sides overlapped
    int round = 1;
    for (; round <= max_rounds; ++round) {
        if (round > min_rounds && std::chrono::steady_clock::now() - began > budget) {
            break;
        }
        x.store(0, std::memory_order_relaxed);
        y.store(0, std::memory_order_relaxed);
        start.publish(round);
        // The partner sees the start some time after we publish it; a delay
        // that changes from round to round sweeps our store across its window.
        for (int i = round % 1024; i > 0; --i) { // up to a few hundred ns
            x.load(std::memory_order_relaxed);
        }
        x.store(1, std::memory_order_relaxed);
        pool::thread_fence();
        r1.store(y.load(std::memory_order_relaxed), std::memory_order_relaxed);
        done.await(round);
        int const seen = r1.load(std::memory_order_relaxed) + r2.load(std::memory_order_relaxed);
        both_zero += seen == 0 ? 1 : 0;
        both_one += seen == 2 ? 1 : 0;
    }
    stop.store(true);
    start.publish(round);
    second.join();
    int const rounds = round - 1;
    std::printf("store-buffer litmus: %d rounds, %d of them overlapping\n", rounds, both_one);
    EXPECT_EQ(both_zero, 0) << "in " << rounds << " rounds";
}
