// nalvo's semaphores and barrier against the toolchain's std:: types and the
// primitives a program would otherwise use: a semaphore ping-pong between
// two threads (and between the program and a DLL), release with nobody
// waiting against a bare fetch_add, and a barrier of 4 threads. The std::
// semaphore and barrier run on the host only: under Wine they lose wakes
// (scripts/std_lost_wakes.sh) and a long run of them hangs.
#include <benchmark/benchmark.h>

#include <nalvo/atomic.hpp>
#include <nalvo/barrier.hpp>
#include <nalvo/semaphore.hpp>

#include <atomic>
#include <barrier>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

#include <semaphore.h> // POSIX sem_t: glibc's, winpthreads' on Windows

#include "coordination_partner.hpp"
#include "support/ping_pong.hpp"
#include "support/statistics.hpp"

namespace {

// sem_t as a semaphore with the C++20 members the benchmarks call.
class posix_semaphore {
public:
    explicit posix_semaphore(unsigned count) { sem_init(&sem_, 0, count); }
    posix_semaphore(posix_semaphore const&) = delete;
    posix_semaphore& operator=(posix_semaphore const&) = delete;
    ~posix_semaphore() { sem_destroy(&sem_); }
    void release() { sem_post(&sem_); }
    void acquire() {
        while (sem_wait(&sem_) != 0) { // EINTR
        }
    }

private:
    sem_t sem_;
};

// ---- Semaphore ping-pong: one round trip an iteration ----------------------

// The answering side runs `Answer` (this module's, or the partner library's).
template <class Semaphore, void (*Answer)(Semaphore&, Semaphore&, std::atomic<bool> const&)>
void ping_pong(benchmark::State& state) {
    // A cache line each: no false sharing between the two directions.
    alignas(64) static Semaphore there(0);
    alignas(64) static Semaphore back(0);
    std::atomic<bool> stop{false};
    {
        nalvo::bench::ping_pong_sides const sides(state);
        std::thread pong([&stop, cpu = sides.partner_cpu()] {
            nalvo::bench::pinned_thread const pin(cpu);
            Answer(there, back, stop);
        });
        for (auto _ : state) {
            there.release();
            back.acquire();
        }
        stop.store(true, std::memory_order_relaxed);
        there.release();
        pong.join();
    }
}
template <class Semaphore>
void answer_here(Semaphore& there, Semaphore& back, std::atomic<bool> const& stop) {
    nalvo::bench::answer(there, back, stop);
}
void answer_in_library(nalvo::binary_semaphore& there, nalvo::binary_semaphore& back, std::atomic<bool> const& stop) {
    nalvo_bench_partner_answer(&there, &back, &stop);
}

// ---- release with nobody waiting --------------------------------------------

template <class Semaphore>
void release_nobody_waiting(benchmark::State& state) {
    static Semaphore semaphore(0);
    for (auto _ : state) {
        semaphore.release();
    }
    benchmark::ClobberMemory();
}
// The bare count a release adds to.
template <class Atomic>
void fetch_add_release(benchmark::State& state) {
    static Atomic count{0};
    for (auto _ : state) {
        benchmark::DoNotOptimize(count.fetch_add(1, std::memory_order_release));
    }
}

// ---- A barrier of 4 threads: one phase an item ------------------------------

// A barrier on a mutex and a condition variable, as a program without
// std::barrier would write it.
class condition_barrier {
public:
    explicit condition_barrier(int expected) : expected_(expected), left_(expected) {}
    void arrive_and_wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        unsigned long const phase = phase_;
        if (--left_ == 0) {
            left_ = expected_;
            ++phase_;
            lock.unlock();
            ended_.notify_all();
            return;
        }
        ended_.wait(lock, [&] { return phase_ != phase; });
    }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    int const expected_;
    int left_;
    unsigned long phase_ = 0;
};

constexpr int barrier_threads = 4;
constexpr int phases_per_iteration = 100'000;

template <class Barrier>
void barrier_phases(benchmark::State& state) {
    for (auto _ : state) {
        Barrier barrier(barrier_threads);
        std::vector<std::thread> others;
        for (int t = 1; t < barrier_threads; ++t) {
            others.emplace_back([&] {
                for (int p = 0; p < phases_per_iteration; ++p) {
                    barrier.arrive_and_wait();
                }
            });
        }
        for (int p = 0; p < phases_per_iteration; ++p) {
            barrier.arrive_and_wait();
        }
        for (std::thread& t : others) {
            t.join();
        }
    }
    state.SetItemsProcessed(state.iterations() * phases_per_iteration);
}

using nalvo_binary = nalvo::binary_semaphore;
using std_binary = std::binary_semaphore;

} // namespace

BENCHMARK(ping_pong<nalvo_binary, answer_here<nalvo_binary>>)
    ->Name("ping_pong/nalvo::binary_semaphore")
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Apply(nalvo::bench::p90);
BENCHMARK(ping_pong<nalvo_binary, answer_in_library>)
    ->Name("ping_pong/nalvo::binary_semaphore, answered in a DLL")
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Apply(nalvo::bench::p90);
BENCHMARK(ping_pong<posix_semaphore, answer_here<posix_semaphore>>)
    ->Name("ping_pong/sem_t")
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Apply(nalvo::bench::p90);
#if !defined(_WIN32)
BENCHMARK(ping_pong<std_binary, answer_here<std_binary>>)
    ->Name("ping_pong/std::binary_semaphore")
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Apply(nalvo::bench::p90);
#endif

BENCHMARK(release_nobody_waiting<nalvo::counting_semaphore<>>)
    ->Name("release_nobody_waiting/nalvo::counting_semaphore")
    ->Apply(nalvo::bench::p90);
BENCHMARK(fetch_add_release<nalvo::atomic<std::ptrdiff_t>>)
    ->Name("release_nobody_waiting/nalvo::atomic fetch_add")
    ->Apply(nalvo::bench::p90);
BENCHMARK(fetch_add_release<std::atomic<std::ptrdiff_t>>)
    ->Name("release_nobody_waiting/std::atomic fetch_add")
    ->Apply(nalvo::bench::p90);
BENCHMARK(release_nobody_waiting<posix_semaphore>)->Name("release_nobody_waiting/sem_t")->Apply(nalvo::bench::p90);
#if !defined(_WIN32)
BENCHMARK(release_nobody_waiting<std::counting_semaphore<>>)
    ->Name("release_nobody_waiting/std::counting_semaphore")
    ->Apply(nalvo::bench::p90);
#endif

BENCHMARK(barrier_phases<nalvo::barrier<>>)
    ->Name("barrier_4_threads/nalvo::barrier")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Apply(nalvo::bench::p90);
BENCHMARK(barrier_phases<condition_barrier>)
    ->Name("barrier_4_threads/mutex+condition_variable")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Apply(nalvo::bench::p90);
#if !defined(_WIN32)
BENCHMARK(barrier_phases<std::barrier<>>)
    ->Name("barrier_4_threads/std::barrier")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Apply(nalvo::bench::p90);
#endif

BENCHMARK_MAIN();
