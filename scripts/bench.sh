#!/usr/bin/env bash
# Builds the benchmarks (optimised) and runs them: the address search
# kernels, then the lock pool hot paths beside the platform primitives; on
# the host (bench preset, Debian's Google Benchmark) and as Windows programs
# under Wine (bench-windows preset, Google Benchmark cross-built here from
# Debian's source package, as Debian has no MinGW build of it).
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

# ---- Google Benchmark for the Windows build ------------------------------------
# Fetched as Debian's source package with apt-get, through a sources list of
# our own (deb-src entries for the Debian archives that the machine's apt
# configuration names) and lists kept in the build tree: the system's apt
# configuration and state are read, never changed. Cross-built once with the
# MinGW toolchain file and installed into the build tree.
gbench="$NALVO_ROOT/build/bench-windows/google-benchmark"
gbench_prefix="$gbench/prefix"

# debian_source_entries: deb-src lines for every enabled deb entry of a
# Debian archive (a URI with a debian or debian-security path component) in
# /etc/apt/sources.list and /etc/apt/sources.list.d (one-line *.list and
# deb822 *.sources files), options such as signed-by kept.
debian_source_entries() {
    python3 - <<'PY'
import glob, os, re
from urllib.parse import urlparse

def debian_archive(uri):
    parts = urlparse(uri).path.split("/")
    return "debian" in parts or "debian-security" in parts

entries = []
def one_line(path):
    for line in open(path, encoding="utf-8", errors="replace"):
        line = line.split("#", 1)[0].strip()
        m = re.match(r"^deb\s+(\[[^\]]*\]\s+)?(\S+)\s+(.*)$", line)
        if m and debian_archive(m.group(2)):
            entries.append(f"deb-src {m.group(1) or ''}{m.group(2)} {m.group(3)}")

def deb822(path):
    text = open(path, encoding="utf-8", errors="replace").read()
    for stanza in re.split(r"\n[ \t]*\n", text):
        fields, key = {}, None
        for line in stanza.splitlines():
            if line.startswith("#"):
                continue
            if line[:1] in (" ", "\t") and key:
                fields[key] += " " + line.strip()
            elif ":" in line:
                key, _, value = line.partition(":")
                key = key.strip().lower()
                fields[key] = value.strip()
        if "deb" not in fields.get("types", "").split() or fields.get("enabled", "yes").lower() == "no":
            continue
        options = f"[signed-by={fields['signed-by']}] " if "signed-by" in fields else ""
        for uri in fields.get("uris", "").split():
            if debian_archive(uri):
                for suite in fields.get("suites", "").split():
                    entries.append(f"deb-src {options}{uri} {suite} {fields.get('components', '')}".rstrip())

if os.path.exists("/etc/apt/sources.list"):
    one_line("/etc/apt/sources.list")
for path in sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
    one_line(path)
for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
    deb822(path)
print("\n".join(entries))
PY
}

# fetch_google_benchmark: the unpacked source folder of Debian's "benchmark"
# source package, fetched on first use (printed on stdout).
fetch_google_benchmark() {
    local apt="$gbench/apt" download="$gbench/download" log="$gbench/fetch.log"
    local tarball
    tarball=$(ls "$download"/benchmark_*.orig.tar.* 2>/dev/null | head -n 1 || true)
    if [ -z "$tarball" ]; then
        mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$download"
        debian_source_entries >"$apt/sources.list"
        local options=(-o "Dir::Etc::SourceList=$apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
                       -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache")
        echo "fetching Google Benchmark's source package from Debian's archive (first run only)" >&2
        if ! [ -s "$apt/sources.list" ] ||
            ! apt-get -q "${options[@]}" update >"$log" 2>&1 ||
            ! (cd "$download" && apt-get -q "${options[@]}" source --download-only benchmark) >>"$log" 2>&1; then
            {
                echo "scripts/bench.sh: could not fetch Google Benchmark's source package (Debian's \"benchmark\")"
                echo "through apt-get source; the Windows benchmarks are built on it, so they do not run."
                if ! [ -s "$apt/sources.list" ]; then
                    echo "No Debian archive found in /etc/apt/sources.list or /etc/apt/sources.list.d/."
                else
                    echo "Sources list used: $apt/sources.list; apt's output: $log"
                fi
                echo "The host's benchmarks alone: scripts/bench.sh host"
            } >&2
            return 1
        fi
        tarball=$(ls "$download"/benchmark_*.orig.tar.* | head -n 1)
    fi
    local source="$gbench/source"
    if [ ! -f "$source/CMakeLists.txt" ]; then
        rm -rf "$source" && mkdir -p "$source"
        tar -xf "$tarball" -C "$source" --strip-components=1
    fi
    echo "$source"
}

# build_google_benchmark: cross-builds and installs the library into
# $gbench_prefix, unless done before. Release flags (-O3, NDEBUG) for its
# own code; the timed loops are inline in its header and compiled with ours.
build_google_benchmark() {
    if [ -f "$gbench_prefix/lib/cmake/benchmark/benchmarkConfig.cmake" ]; then
        return 0
    fi
    local source
    source=$(fetch_google_benchmark) || exit 1
    echo "building Google Benchmark ($(basename "$(ls "$gbench"/download/benchmark_*.dsc)" .dsc)) for MinGW-w64"
    cmake -S "$source" -B "$gbench/build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$NALVO_ROOT/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$gbench_prefix" \
        -DBUILD_SHARED_LIBS=OFF -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF \
        -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_INSTALL_DOCS=OFF >"$gbench/build.log" 2>&1 ||
        { echo "configuring Google Benchmark failed: see $gbench/build.log" >&2; exit 1; }
    cmake --build "$gbench/build" --target install >>"$gbench/build.log" 2>&1 ||
        { echo "building Google Benchmark failed: see $gbench/build.log" >&2; exit 1; }
}

# Windows first needs the library: without it the run stops before the
# host's benchmarks take their minutes.
if [ "$where" != host ]; then
    build_google_benchmark
fi

if [ "$where" != windows ]; then
    configure_and_build bench
    run_programs host "$NALVO_ROOT/build/bench/bin" ""
fi

if [ "$where" != host ]; then
    cmake --preset bench-windows -S "$NALVO_ROOT" -DCMAKE_PREFIX_PATH="$gbench_prefix" >/dev/null
    cmake --build --preset bench-windows
    export WINEPREFIX="$NALVO_ROOT/build/bench-windows/wineprefix"
    wine_start
    trap wine_stop EXIT
    run_programs "Windows x64 under Wine" "$NALVO_ROOT/build/bench-windows/bin" .exe run_wine
fi
