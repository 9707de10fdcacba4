// Windows baselines for bench_lock_pool: the system's primitives called
// directly, without the platform layer in between, and the native
// address-wait functions that the pool's per-bucket lists stand beside.
#include <benchmark/benchmark.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <atomic>
#include <thread>

#include "support/ping_pong.hpp"
#include "support/statistics.hpp"

namespace {

void srw_lock_unlock(benchmark::State& state) {
    static SRWLOCK lock = SRWLOCK_INIT;
    for (auto _ : state) {
        AcquireSRWLockExclusive(&lock);
        ReleaseSRWLockExclusive(&lock);
    }
}

void condition_variable_ping_pong(benchmark::State& state) {
    static SRWLOCK lock = SRWLOCK_INIT;
    static CONDITION_VARIABLE cond = CONDITION_VARIABLE_INIT;
    static int turn = 0;  // guarded by lock; 0: ping's move, 1: pong's, 2: stop
    turn = 0;
    nalvo::bench::ping_pong_sides const sides(state);
    std::thread pong([&sides] {
        nalvo::bench::pinned_thread const pin(sides.partner_cpu());
        AcquireSRWLockExclusive(&lock);
        for (;;) {
            while (turn == 0) {
                SleepConditionVariableSRW(&cond, &lock, INFINITE, 0);
            }
            if (turn == 2) {
                break;
            }
            turn = 0;
            WakeConditionVariable(&cond);
        }
        ReleaseSRWLockExclusive(&lock);
    });
    AcquireSRWLockExclusive(&lock);
    for (auto _ : state) {
        while (turn != 0) {
            SleepConditionVariableSRW(&cond, &lock, INFINITE, 0);
        }
        turn = 1;
        WakeConditionVariable(&cond);
    }
    while (turn != 0) {
        SleepConditionVariableSRW(&cond, &lock, INFINITE, 0);
    }
    turn = 2;
    WakeAllConditionVariable(&cond);
    ReleaseSRWLockExclusive(&lock);
    pong.join();
}

// WaitOnAddress returns when the value differs from the one compared
// against, on a wake, or spuriously: each side re-reads after every return.
void wait_on_address_ping_pong(benchmark::State& state) {
    static std::atomic<LONG> turn{0};  // 0: ping's move, 1: pong's, 2: stop
    static_assert(sizeof turn == sizeof(LONG));
    auto wait_while = [](LONG value) {
        while (turn.load(std::memory_order_acquire) == value) {
            WaitOnAddress(&turn, &value, sizeof value, INFINITE);
        }
    };
    turn.store(0);
    nalvo::bench::ping_pong_sides const sides(state);
    std::thread pong([&] {
        nalvo::bench::pinned_thread const pin(sides.partner_cpu());
        for (;;) {
            wait_while(0);
            if (turn.load(std::memory_order_acquire) == 2) {
                break;
            }
            turn.store(0, std::memory_order_release);  // pairs with ping's acquire load
            WakeByAddressSingle(&turn);
        }
    });
    for (auto _ : state) {
        wait_while(1);
        turn.store(1, std::memory_order_release);  // pairs with pong's acquire load
        WakeByAddressSingle(&turn);
    }
    wait_while(1);
    turn.store(2, std::memory_order_release);
    WakeByAddressAll(&turn);
    pong.join();
}

} // namespace

BENCHMARK(srw_lock_unlock)->Apply(nalvo::bench::p90);
BENCHMARK(condition_variable_ping_pong)->UseRealTime()->Unit(benchmark::kMicrosecond)->Apply(nalvo::bench::p90);
BENCHMARK(wait_on_address_ping_pong)->UseRealTime()->Unit(benchmark::kMicrosecond)->Apply(nalvo::bench::p90);
