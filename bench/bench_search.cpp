// Address search: each kernel and std::find over an array in L1/L2, with the
// address absent (every slot compared). Reports slots per second (divide by
// 1e9 for slots per nanosecond) and slots per core clock cycle.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include <time.h>

#include "address_search.hpp"
#include "support/statistics.hpp"

namespace detail = nalvo::atomics::detail;

namespace {

constexpr std::uintptr_t absent = 0x7fff'dead'beef;

// `blocks` x 1000 dependent single-cycle adds, one unbroken chain: each add
// waits for the one before, across blocks too, so it runs at one add per
// cycle. (A chain restarted per block lets the next block's adds overlap the
// end of the last one, and reads the clock high.)
unsigned long long add_chain(long blocks) {
    unsigned long long x = 0;
    for (long i = 0; i < blocks; ++i) {
        __asm__ volatile(".rept 1000\n\t"
                         "add $1, %0\n\t"
                         ".endr"
                         : "+r"(x));
    }
    return x;
}

// The clock the kernels' figures are taken with, and the core's frequency
// too. On Linux the thread's CPU time (precise, and blind to the time the
// thread waits while preempted); on Windows and under Wine threads' CPU
// times tick in 10-16 ms steps, too coarse for these runs, so wall-clock time
// there (UseRealTime), with bench.sh running the search alone on one CPU.
#if defined(_WIN32)
constexpr bool on_wall_clock = true;
double seconds_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
#else
constexpr bool on_wall_clock = false;
double seconds_now() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}
#endif

// The core clock in Hz, measured once per process from two billion adds
// (about 0.6 s) after a short warm-up.
double core_clock_hz() {
    static double const hz = [] {
        benchmark::DoNotOptimize(add_chain(100'000));
        constexpr long blocks = 2'000'000;
        double const start = seconds_now();
        benchmark::DoNotOptimize(add_chain(blocks));
        return 1000.0 * blocks / (seconds_now() - start);
    }();
    return hz;
}

// `seconds`: the timed loop's duration, taken around it with the clock that
// the core's frequency was measured with.
void set_slot_counters(benchmark::State& state, double seconds) {
    double const slots = static_cast<double>(state.iterations()) * static_cast<double>(state.range(0));
    state.SetItemsProcessed(static_cast<std::int64_t>(slots));
    state.counters["slots_per_cycle"] = slots / (core_clock_hz() * seconds);
}

struct aligned_slots {
    explicit aligned_slots(std::size_t count) : storage(count + 4) {
        auto raw = reinterpret_cast<std::uintptr_t>(storage.data());
        slots = storage.data() + ((raw % 16) != 0 ? 1 : 0);
        for (std::size_t i = 0; i < count + 2; ++i) {
            slots[i] = 0x7f00'0000'0000 + 64 * i;
        }
    }
    std::vector<std::uintptr_t> storage;
    std::uintptr_t* slots;
};

void run_kernel(benchmark::State& state, detail::locate_address_fn kernel) {
    auto const count = static_cast<std::size_t>(state.range(0));
    aligned_slots array(count);
    // Called through a pointer the compiler cannot see through, as the
    // library calls it.
    detail::locate_address_fn volatile fn = kernel;
    double const start = seconds_now();
    for (auto _ : state) {
        std::uintptr_t* slots = array.slots;
        benchmark::DoNotOptimize(slots);
        benchmark::DoNotOptimize(fn(reinterpret_cast<void const volatile*>(absent), slots, count));
    }
    set_slot_counters(state, seconds_now() - start);
}

// std::find behind the same indirect call that the library's kernels sit
// behind: the like-for-like baseline. std_find_inline shows the call's cost.
std::size_t find_kernel(void const volatile* address, std::uintptr_t const* addresses, std::size_t count) noexcept {
    return static_cast<std::size_t>(std::find(addresses, addresses + count, reinterpret_cast<std::uintptr_t>(address)) -
                                    addresses);
}

// The textbook loop, one slot and one bound check per step: the scalar
// kernel before it was unrolled, kept as a yardstick for the vector kernels.
std::size_t one_slot_loop(void const volatile* address, std::uintptr_t const* addresses, std::size_t count) noexcept {
    std::uintptr_t const needle = reinterpret_cast<std::uintptr_t>(address);
    std::size_t i = 0;
    while (i < count && addresses[i] != needle) {
        ++i;
    }
    return i;
}

void std_find(benchmark::State& state) { run_kernel(state, &find_kernel); }
void plain_loop(benchmark::State& state) { run_kernel(state, &one_slot_loop); }
void scalar(benchmark::State& state) { run_kernel(state, &detail::locate_address_scalar); }
void sse2(benchmark::State& state) { run_kernel(state, &detail::locate_address_sse2); }
void sse41(benchmark::State& state) { run_kernel(state, &detail::locate_address_sse41); }

void std_find_inline(benchmark::State& state) {
    auto const count = static_cast<std::size_t>(state.range(0));
    aligned_slots array(count);
    double const start = seconds_now();
    for (auto _ : state) {
        std::uintptr_t* slots = array.slots;
        benchmark::DoNotOptimize(slots);
        benchmark::DoNotOptimize(std::find(slots, slots + count, absent));
    }
    set_slot_counters(state, seconds_now() - start);
}

// Reports the clock that slots_per_cycle divides by (measured on first use).
void core_clock(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(core_clock_hz());
    }
    state.counters["GHz"] = core_clock_hz() / 1e9;
    state.SetLabel("one unbroken chain of 2e9 dependent adds");
}

void counts(benchmark::internal::Benchmark* b) {
    for (int count : {4, 8, 12, 16, 32, 64, 256, 1024, 4096}) {
        b->Arg(count);
    }
    if (on_wall_clock) {
        b->UseRealTime();
    }
    nalvo::bench::p90(b);
}

} // namespace

BENCHMARK(core_clock)->Iterations(1)->Repetitions(1);
BENCHMARK(std_find_inline)->Apply(counts);
BENCHMARK(std_find)->Apply(counts);
BENCHMARK(plain_loop)->Apply(counts);
BENCHMARK(scalar)->Apply(counts);
BENCHMARK(sse2)->Apply(counts);
BENCHMARK(sse41)->Apply(counts);

BENCHMARK_MAIN();
