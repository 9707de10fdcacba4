// The benchmark thread's side of a ping-pong between two threads.
#pragma once

#include <benchmark/benchmark.h>

#include "support/affinity.hpp"

namespace nalvo::bench {

// For the run of one benchmark function: pins the calling thread to the
// first CPU of the pair and names the placement in the benchmark's label.
// The partner thread pins itself with pinned_thread(partner_cpu()).
class ping_pong_sides {
public:
    explicit ping_pong_sides(benchmark::State& state) : cpus_(ping_pong_cpus()), pin_(cpus_.first) {
        state.SetLabel(describe(cpus_));
    }
    int partner_cpu() const noexcept { return cpus_.second; }

private:
    cpu_pair cpus_;
    pinned_thread pin_;
};

} // namespace nalvo::bench
