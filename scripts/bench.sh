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

# The programs, in order: "name|title|placement". Placement "one-cpu" runs
# the program alone on one CPU (single-threaded figures); the ping-pongs pin
# their two threads themselves.
programs=(
    "bench_search|address search (items_per_second = slots per second)|one-cpu"
    "bench_lock_pool|lock pool|"
    "bench_front_end|front end: nalvo::atomic against std::atomic and the bare primitives|"
    "bench_wait_cpu|CPU time burned by a one-second wait|"
)
# Ten repetitions of at least 0.2 s each; the tables report the median and
# the 90th percentile over them.
defaults=(--benchmark_min_time=0.2 --benchmark_repetitions=10 --benchmark_report_aggregates_only=true)

# idlest_cpus N: the N allowed CPUs that were idlest over the last half
# second, comma-separated (CPU 0, which takes most interrupts, only if there
# is no other choice). On a shared machine a fixed choice can land on a CPU
# that another job keeps busy.
idlest_cpus() {
    python3 - "$1" <<'PY'
import os, sys, time

def idle_and_total():
    times = {}
    for line in open("/proc/stat"):
        fields = line.split()
        if fields[0].startswith("cpu") and fields[0] != "cpu":
            ticks = [int(x) for x in fields[1:]]
            times[int(fields[0][3:])] = (ticks[3] + ticks[4], sum(ticks))
    return times

count = int(sys.argv[1])
allowed = sorted(os.sched_getaffinity(0))
before = idle_and_total()
time.sleep(0.5)
after = idle_and_total()
def idle_share(cpu):
    total = after[cpu][1] - before[cpu][1]
    return (after[cpu][0] - before[cpu][0]) / total if total else 1.0
candidates = [c for c in allowed if c != 0] if len(allowed) > count else allowed
print(",".join(str(c) for c in sorted(candidates, key=idle_share, reverse=True)[:count]))
PY
}

# run_programs LABEL BIN_DIR SUFFIX RUNNER...: runs each program through
# RUNNER (nothing for native programs).
run_programs() {
    local label=$1 bin=$2 suffix=$3
    shift 3
    local entry name title placement cpu
    for entry in "${programs[@]}"; do
        IFS='|' read -r name title placement <<<"$entry"
        if [ "$placement" = one-cpu ]; then
            cpu=$(idlest_cpus 1)
            echo "== $label: $title; on CPU $cpu"
            (
                taskset -cp "$cpu" "$BASHPID" >/dev/null
                "$@" "$bin/$name$suffix" "${defaults[@]}" "${extra[@]}"
            )
        else
            echo "== $label: $title"
            # The pair for the ping-pongs, unless the caller named one.
            NALVO_BENCH_CPUS=${NALVO_BENCH_CPUS:-$(idlest_cpus 2)} \
                "$@" "$bin/$name$suffix" "${defaults[@]}" "${extra[@]}"
        fi
    done
}
extra=("$@")

if [ "$where" != windows ]; then
    configure_and_build bench
    run_programs host "$NALVO_ROOT/build/bench/bin" ""
fi

if [ "$where" != host ]; then
    configure_and_build bench-windows
    prefix="$NALVO_ROOT/build/bench-windows/wineprefix"
    wine_start "$prefix"
    trap 'wine_stop "$prefix"' EXIT
    run_programs "Windows x64 under Wine" "$NALVO_ROOT/build/bench-windows/bin" .exe run_wine "$prefix"
fi
