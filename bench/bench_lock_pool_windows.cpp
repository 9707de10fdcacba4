// Windows baseline for bench_lock_pool: the system's lock called directly,
// without the platform layer in between. The direct condition-variable and
// WaitOnAddress ping-pongs are in bench_front_end, beside the front end's.
#include <benchmark/benchmark.h>

#include <windows.h>

#include "support/statistics.hpp"

namespace {

void srw_lock_unlock(benchmark::State& state) {
    static SRWLOCK lock = SRWLOCK_INIT;
    for (auto _ : state) {
        AcquireSRWLockExclusive(&lock);
        ReleaseSRWLockExclusive(&lock);
    }
}

} // namespace

BENCHMARK(srw_lock_unlock)->Apply(nalvo::bench::p90);
