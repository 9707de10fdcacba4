#!/usr/bin/env bash
# Builds the host benchmarks (optimised) and runs them: the address search
# kernels, then the lock pool hot paths beside the platform primitives.
# Extra arguments go to both benchmark programs (e.g. --benchmark_filter=sse).
source "$(dirname "$0")/common.sh"
ensure_packages cmake ninja-build g++ python3 "${BENCH_PACKAGES[@]}"
cd "$NALVO_ROOT"
configure_and_build bench
common=(--benchmark_min_time=0.5 --benchmark_repetitions=5 --benchmark_report_aggregates_only=true)
echo "== address search (items_per_second = slots per second)"
"$NALVO_ROOT/build/bench/bin/bench_search" "${common[@]}" "$@"
echo "== lock pool"
"$NALVO_ROOT/build/bench/bin/bench_lock_pool" "${common[@]}" "$@"
