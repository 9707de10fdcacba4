#!/usr/bin/env bash
# Builds the benchmarks (optimised) and runs them: the address search
# kernels, then the lock pool hot paths beside the platform primitives; on
# the host (bench preset, Google Benchmark) and as Windows programs under
# Wine (bench-windows preset, nalvo's harness of the same interface).
#   scripts/bench.sh [host|windows] [benchmark flags...]
# Flags go to every program and override the defaults below, e.g.
#   scripts/bench.sh windows --benchmark_filter=ping_pong
source "$(dirname "$0")/common.sh"
where=both
if [ $# -gt 0 ] && { [ "$1" = host ] || [ "$1" = windows ]; }; then
    where=$1
    shift
fi
packages=(cmake ninja-build g++ python3)
[ "$where" != windows ] && packages+=("${BENCH_PACKAGES[@]}")
[ "$where" != host ] && packages+=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64)
ensure_packages "${packages[@]}"
cd "$NALVO_ROOT"

# Ten repetitions of at least 0.2 s each; the tables report the median and
# the 90th percentile over them.
defaults=(--benchmark_min_time=0.2 --benchmark_repetitions=10 --benchmark_report_aggregates_only=true)
# The search runs on one CPU (not CPU 0, which takes most interrupts); the
# ping-pongs pin their two sides themselves.
search_cpu=$(python3 -c 'import os; c = sorted(os.sched_getaffinity(0)); print(c[1] if len(c) > 1 else c[0])')
on_search_cpu() (
    taskset -cp "$search_cpu" "$BASHPID" >/dev/null
    "$@"
)

if [ "$where" != windows ]; then
    configure_and_build bench
    bin="$NALVO_ROOT/build/bench/bin"
    echo "== host: address search (items_per_second = slots per second; on CPU $search_cpu)"
    on_search_cpu "$bin/bench_search" "${defaults[@]}" "$@"
    echo "== host: lock pool"
    "$bin/bench_lock_pool" "${defaults[@]}" "$@"
fi

if [ "$where" != host ]; then
    configure_and_build bench-windows
    bin="$NALVO_ROOT/build/bench-windows/bin"
    prefix="$NALVO_ROOT/build/bench-windows/wineprefix"
    wine_start "$prefix"
    trap 'wine_stop "$prefix"' EXIT
    echo "== Windows x64 under Wine: address search (items_per_second = slots per second; on CPU $search_cpu)"
    on_search_cpu run_wine "$prefix" "$bin/bench_search.exe" "${defaults[@]}" "$@"
    echo "== Windows x64 under Wine: lock pool"
    run_wine "$prefix" "$bin/bench_lock_pool.exe" "${defaults[@]}" "$@"
fi
