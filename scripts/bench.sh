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

# Ten repetitions of at least 0.2 s each; the tables report the median and
# the 90th percentile over them.
defaults=(--benchmark_min_time=0.2 --benchmark_repetitions=10 --benchmark_report_aggregates_only=true)

# idlest_cpus N: the N idlest allowed CPUs, comma-separated.
idlest_cpus() {
    python3 "$NALVO_ROOT/scripts/idlest_cpus.py" "$1"
}

# run_programs LABEL BUILD_DIR SUFFIX RESULTS RUNNER...: runs each program of
# the build through RUNNER (nothing for native programs), in the order of the
# build's list (bench/CMakeLists.txt declares each program, its title and
# its placement). Placement "one-cpu" runs the program alone on one CPU
# (single-threaded figures); the ping-pongs pin their two threads themselves.
# Google Benchmark also writes its results as JSON to RESULTS/<program>.json
# (a path relative to the project, which Wine resolves the same way), what
# bench/tables.py draws.
run_programs() {
    local label=$1 build=$2 suffix=$3 results=$4
    shift 4
    local bin="$build/bin" entry name title placement cpu programs=()
    mapfile -t programs <"$build/bench/benchmarks.txt"
    mkdir -p "$results"
    for entry in "${programs[@]}"; do
        IFS='|' read -r name title placement <<<"$entry"
        local json=(--benchmark_out="$results/$name.json" --benchmark_out_format=json)
        if [ "$placement" = one-cpu ]; then
            cpu=$(idlest_cpus 1)
            echo "== $label: $title; on CPU $cpu"
            (
                taskset -cp "$cpu" "$BASHPID" >/dev/null
                "$@" "$bin/$name$suffix" "${defaults[@]}" "${json[@]}" "${extra[@]}"
            )
        else
            echo "== $label: $title"
            # The pair for the ping-pongs, unless the caller named one.
            NALVO_BENCH_CPUS=${NALVO_BENCH_CPUS:-$(idlest_cpus 2)} \
                "$@" "$bin/$name$suffix" "${defaults[@]}" "${json[@]}" "${extra[@]}"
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

# fetch_google_benchmark: the unpacked source folder of Debian's "benchmark"
# source package, fetched on first use (printed on stdout).
fetch_google_benchmark() {
    local apt="$gbench/apt" download="$gbench/download" log="$gbench/fetch.log"
    local tarball
    tarball=$(ls "$download"/benchmark_*.orig.tar.* 2>/dev/null | head -n 1 || true)
    if [ -z "$tarball" ]; then
        mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$download"
        python3 "$NALVO_ROOT/scripts/debian_sources.py" >"$apt/sources.list"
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
    run_programs host "$NALVO_ROOT/build/bench" "" build/bench-results/host
fi

if [ "$where" != host ]; then
    cmake --preset bench-windows -S "$NALVO_ROOT" -DCMAKE_PREFIX_PATH="$gbench_prefix" >/dev/null
    cmake --build --preset bench-windows
    export WINEPREFIX="$NALVO_ROOT/build/bench-windows/wineprefix"
    wine_start
    trap wine_stop EXIT
    run_programs "Windows x64 under Wine" "$NALVO_ROOT/build/bench-windows" .exe build/bench-results/windows run_wine
fi
