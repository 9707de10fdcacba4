// The benchmark thread's side of a ping-pong between two threads.
#pragma once

#include <benchmark/benchmark.h>

#include "support/affinity.hpp"

namespace nalvo::bench {

// Where the two sides of a ping-pong run: on two CPUs, or both on one (where
// a side that spins holds the CPU its partner needs).
enum class sides_on { two_cpus, one_cpu };

// For the run of one benchmark function: pins the calling thread to the
// first CPU of the pair and names the placement in the benchmark's label.
// The partner thread pins itself with pinned_thread(partner_cpu()): the
// pair's second CPU, or the same one.
class ping_pong_sides {
public:
    ping_pong_sides(benchmark::State& state, sides_on placement)
        : cpus_(ping_pong_cpus()), same_(placement == sides_on::one_cpu), pin_(cpus_.first) {
        state.SetLabel(same_ ? describe({cpus_.first, cpus_.first}) : describe(cpus_));
    }
    int partner_cpu() const noexcept { return same_ ? cpus_.first : cpus_.second; }

private:
    cpu_pair cpus_;
    bool same_;
    pinned_thread pin_;
};

} // namespace nalvo::bench
