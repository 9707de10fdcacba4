// Address search: each kernel and std::find over an array in L1/L2, with the
// address absent (every slot compared). Reports slots per second; divide by
// 1e9 for slots per nanosecond.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "address_search.hpp"

namespace detail = nalvo::atomics::detail;

namespace {

constexpr std::uintptr_t absent = 0x7fff'dead'beef;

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
    for (auto _ : state) {
        std::uintptr_t* slots = array.slots;
        benchmark::DoNotOptimize(slots);
        benchmark::DoNotOptimize(fn(reinterpret_cast<void const volatile*>(absent), slots, count));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// std::find behind the same indirect call that the library's kernels sit
// behind: the like-for-like baseline. std_find_inline shows the call's cost.
std::size_t find_kernel(void const volatile* address, std::uintptr_t const* addresses, std::size_t count) noexcept {
    return static_cast<std::size_t>(
        std::find(addresses, addresses + count, reinterpret_cast<std::uintptr_t>(address)) - addresses);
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
    for (auto _ : state) {
        std::uintptr_t* slots = array.slots;
        benchmark::DoNotOptimize(slots);
        benchmark::DoNotOptimize(std::find(slots, slots + count, absent));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// 1000 dependent single-cycle adds per iteration: its time per item is the
// length of one core clock cycle, to turn slots per ns into slots per cycle.
void clock_cycle(benchmark::State& state) {
    for (auto _ : state) {
        unsigned long long x = 0;
        __asm__ volatile(
            ".rept 1000\n\t"
            "add $1, %0\n\t"
            ".endr"
            : "+r"(x));
        benchmark::DoNotOptimize(x);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1000);
}

void counts(benchmark::internal::Benchmark* b) {
    for (int count : {4, 8, 12, 16, 32, 64, 256, 1024, 4096}) {
        b->Arg(count);
    }
}

} // namespace

BENCHMARK(clock_cycle);
BENCHMARK(std_find_inline)->Apply(counts);
BENCHMARK(std_find)->Apply(counts);
BENCHMARK(plain_loop)->Apply(counts);
BENCHMARK(scalar)->Apply(counts);
BENCHMARK(sse2)->Apply(counts);
BENCHMARK(sse41)->Apply(counts);

BENCHMARK_MAIN();
