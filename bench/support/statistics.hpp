// Aggregates the benchmarks add to the library's mean, median, stddev and cv
// over --benchmark_repetitions.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace nalvo::bench {

// The 90th percentile, interpolated between the two nearest ranks.
inline double percentile_90(std::vector<double> const& values) {
    if (values.empty()) {
        return 0.0;
    }
    std::vector<double> sorted(values);
    std::sort(sorted.begin(), sorted.end());
    double const rank = 0.9 * static_cast<double>(sorted.size() - 1);
    auto const below = static_cast<std::size_t>(std::floor(rank));
    std::size_t const above = std::min(below + 1, sorted.size() - 1);
    double const fraction = rank - static_cast<double>(below);
    return sorted[below] + fraction * (sorted[above] - sorted[below]);
}

// For Apply(): adds the p90 aggregate to a benchmark.
inline void p90(benchmark::internal::Benchmark* b) { b->ComputeStatistics("p90", &percentile_90); }

} // namespace nalvo::bench
