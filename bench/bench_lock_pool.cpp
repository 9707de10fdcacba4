// Lock pool hot paths against the platform primitives they are built on.
// Each ping-pong puts its two sides on two distinct CPUs (support/affinity).
#include <benchmark/benchmark.h>

#include <nalvo/atomic.hpp>

#include <mutex>
#include <thread>

#include "platform.hpp"
#include "support/affinity.hpp"
#include "support/ping_pong.hpp"
#include "support/statistics.hpp"

namespace pool = nalvo::atomics::detail::lock_pool;
namespace platform = nalvo::atomics::detail::platform;

namespace {

// ---- Uncontended ------------------------------------------------------------

void raw_lock_unlock(benchmark::State& state) {
    // Constant initialization means this function-local static needs no guard check when the
    // function is entered.
    static constinit platform::exclusive_lock lock{};
    for (auto _ : state) {
        platform::lock(lock);
        platform::unlock(lock);
    }
}

void std_mutex_lock_unlock(benchmark::State& state) {
    static std::mutex mutex;
    for (auto _ : state) {
        mutex.lock();
        mutex.unlock();
    }
}

void pool_lock_unlock(benchmark::State& state) {
    unsigned long long key = 17;
    for (auto _ : state) {
        // Makes the compiler assume the key may have changed, so the mapping from key to bucket
        // can't be worked out once and reused across iterations.
        benchmark::DoNotOptimize(key);
        pool::unlock(pool::short_lock(key));
    }
}

int never_waited_on = 0;

void pool_notify_one_no_list(benchmark::State& state) {
    // Bucket 200 never gets a wait list in this program.
    for (auto _ : state) {
        void* bucket = pool::short_lock(200);
        pool::notify_one(bucket, &never_waited_on);
        pool::unlock(bucket);
    }
}

void pool_notify_one_empty_list(benchmark::State& state) {
    // The bucket's list exists but nobody is registered: the steady state.
    int address = 0;
    void* bucket = pool::short_lock(204);
    pool::free_wait_state(bucket, pool::allocate_wait_state(bucket, &address));
    pool::unlock(bucket);
    for (auto _ : state) {
        void* b = pool::short_lock(204);
        pool::notify_one(b, &address);
        pool::unlock(b);
    }
}

void pool_notify_one_no_waiters(benchmark::State& state) {
    // The address is registered (a waiter is between its registration and
    // its sleep, say), but nobody sleeps.
    static int registered = 0;
    void* bucket = pool::short_lock(201);
    // This registration stays in place for the whole timed loop. The bucket itself is released
    // first, because every iteration locks the same key again.
    void* held = pool::allocate_wait_state(bucket, &registered);
    pool::unlock(bucket);
    for (auto _ : state) {
        void* b = pool::short_lock(201);
        pool::notify_one(b, &registered);
        pool::unlock(b);
    }
    // The library may call this function several times, so each run gives back its registration,
    // under the bucket's lock as when it was made.
    bucket = pool::short_lock(201);
    pool::free_wait_state(bucket, held);
    pool::unlock(bucket);
}

void pool_allocate_free_warm(benchmark::State& state) {
    int address = 0;
    void* bucket = pool::short_lock(202);
    pool::free_wait_state(bucket, pool::allocate_wait_state(bucket, &address)); // warm: list and spare exist
    pool::unlock(bucket);
    for (auto _ : state) {
        void* b = pool::short_lock(202);
        pool::free_wait_state(b, pool::allocate_wait_state(b, &address));
        pool::unlock(b);
    }
}

// ---- Ping-pong: one round trip per iteration ----------------------------------

void pool_ping_pong(benchmark::State& state) {
    static int turn = 0; // guarded by the bucket of key 203; 0: ping's move, 1: pong's, 2: stop
    auto play = [](int mine, int next) {
        void* bucket = pool::short_lock(203);
        void* ws = pool::allocate_wait_state(bucket, &turn);
        for (;;) {
            while (turn != mine && turn != 2) {
                pool::wait(bucket, ws);
            }
            if (turn == 2) {
                break;
            }
            turn = next;
            pool::notify_one(bucket, &turn);
        }
        pool::free_wait_state(bucket, ws);
        pool::unlock(bucket);
    };
    turn = 0;
    nalvo::bench::ping_pong_sides const sides(state, nalvo::bench::sides_on::two_cpus);
    std::thread pong([&] {
        nalvo::bench::pinned_thread const pin(sides.partner_cpu());
        play(1, 0);
    });
    void* bucket = pool::short_lock(203);
    void* ws = pool::allocate_wait_state(bucket, &turn);
    for (auto _ : state) {
        while (turn != 0) {
            pool::wait(bucket, ws);
        }
        turn = 1;
        pool::notify_one(bucket, &turn);
    }
    while (turn != 0) {
        pool::wait(bucket, ws);
    }
    turn = 2;
    pool::notify_all(bucket, &turn);
    pool::free_wait_state(bucket, ws);
    pool::unlock(bucket);
    pong.join();
}

void raw_condition_ping_pong(benchmark::State& state) {
    static constinit platform::exclusive_lock lock{};
    static constinit platform::condition cond{};
    static int turn = 0;
    platform::initialize(cond);
    turn = 0;
    nalvo::bench::ping_pong_sides const sides(state, nalvo::bench::sides_on::two_cpus);
    std::thread pong([&sides] {
        nalvo::bench::pinned_thread const pin(sides.partner_cpu());
        platform::lock(lock);
        for (;;) {
            while (turn == 0) {
                platform::sleep(cond, lock);
            }
            if (turn == 2) {
                break;
            }
            turn = 0;
            platform::wake_one(cond);
        }
        platform::unlock(lock);
    });
    platform::lock(lock);
    for (auto _ : state) {
        while (turn != 0) {
            platform::sleep(cond, lock);
        }
        turn = 1;
        platform::wake_one(cond);
    }
    while (turn != 0) {
        platform::sleep(cond, lock);
    }
    turn = 2;
    platform::wake_all(cond);
    platform::unlock(lock);
    pong.join();
}

} // namespace

BENCHMARK(raw_lock_unlock)->Apply(nalvo::bench::p90);
BENCHMARK(std_mutex_lock_unlock)->Apply(nalvo::bench::p90);
BENCHMARK(pool_lock_unlock)->Apply(nalvo::bench::p90);
BENCHMARK(pool_notify_one_no_list)->Apply(nalvo::bench::p90);
BENCHMARK(pool_notify_one_empty_list)->Apply(nalvo::bench::p90);
BENCHMARK(pool_notify_one_no_waiters)->Apply(nalvo::bench::p90);
BENCHMARK(pool_allocate_free_warm)->Apply(nalvo::bench::p90);
// Wall-clock time, because the CPU time of ping's thread would leave out the time it sleeps while
// pong answers.
BENCHMARK(pool_ping_pong)->UseRealTime()->Unit(benchmark::kMicrosecond)->Apply(nalvo::bench::p90);
BENCHMARK(raw_condition_ping_pong)->UseRealTime()->Unit(benchmark::kMicrosecond)->Apply(nalvo::bench::p90);

BENCHMARK_MAIN();
