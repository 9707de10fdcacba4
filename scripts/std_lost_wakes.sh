#!/usr/bin/env bash
# Reproduces issue 34's table: how often the toolchain's std:: coordination
# types lose a wake under Wine, beside nalvo's (which must lose none).
#   scripts/std_lost_wakes.sh [N hand-offs a run (1000)] [R runs a cell (10)]
#                             [watchdog seconds (5)] [parallel runs (4)]
# Builds with MinGW-w64 GCC (posix threads) an EXE and a DLL
# that share one object of each type (bench/std_lost_wakes/): the EXE's
# thread waits N times (acquire, wait, arrive_and_wait, atomic wait), the
# waking thread releases, counts down, arrives or stores and notifies,
# running the EXE's code (same module) or the DLL's (across modules); a run
# ends at its first hand-off that does not pass within the watchdog time.
# "asleep": the waker pauses 2 ms before each wake, so that the waiter has
# surely gone to sleep (N/20 hand-offs a run). Each program is built twice:
# with the runtime linked in (-static) and with the shared libstdc++-6.dll,
# libgcc_s_seh-1.dll and libwinpthread-1.dll (NALVO_LOST_WAKES_RUNTIMES
# picks, default "static shared"). Prints hung runs / runs, a figure per runtime.
# Not part of the test command: the std:: rows are expected to hang.
source "$(dirname "$0")/common.sh"
ensure_packages "${BUILD_PACKAGES[@]}"
cd "$NALVO_ROOT"

n=${1:-1000}
runs=${2:-10}
limit=${3:-5}
parallel=${4:-4}
n_asleep=$(( n / 20 > 0 ? n / 20 : 1 ))

out="$NALVO_ROOT/build/std_lost_wakes"
mkdir -p "$out"
echo "== building libnalvo_atomic.dll (preset windows) and the hand-off programs (build/std_lost_wakes)"
configure_and_build windows nalvo_atomic >"$out/build.log" 2>&1 || { tail -n 30 "$out/build.log"; exit 1; }
runtimes=(${NALVO_LOST_WAKES_RUNTIMES:-static shared})
src="$NALVO_ROOT/bench/std_lost_wakes"
lib="$NALVO_ROOT/build/windows/lib/libnalvo_atomic.dll.a"
gcc_dlls=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
for runtime in "${runtimes[@]}"; do
    dir="$out/$runtime"
    mkdir -p "$dir"
    cxx=(x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -I"$NALVO_ROOT/include" -Wall -Wextra -Werror)
    if [ "$runtime" = static ]; then
        cxx+=(-static)
    else
        cp "$gcc_dlls/libstdc++-6.dll" "$gcc_dlls/libgcc_s_seh-1.dll" \
            "$(x86_64-w64-mingw32-g++-posix -print-file-name=libwinpthread-1.dll)" "$dir/"
    fi
    "${cxx[@]}" -DLOST_WAKES_DLL -shared "$src/waker.cpp" "$lib" -o "$dir/lost_wakes_waker.dll" \
        -Wl,--out-implib,"$dir/liblost_wakes_waker.dll.a" >>"$out/build.log" 2>&1 &&
    "${cxx[@]}" "$src/main.cpp" "$dir/liblost_wakes_waker.dll.a" "$lib" -o "$dir/hand_off.exe" >>"$out/build.log" 2>&1 ||
        { tail -n 30 "$out/build.log"; exit 1; }
    cp "$NALVO_ROOT/build/windows/bin/libnalvo_atomic.dll" "$dir/"
done

export WINEPREFIX="$out/wineprefix"
wine_start
trap wine_stop EXIT

# One run: prints "<runtime> <type> <column> ok|hung".
one_run() {
    local runtime=$1 type=$2 module=$3 mode=$4 hand_offs=$5 column=$6 rc=0
    timeout $((limit + 60)) "$NALVO_WINE64" "$out/$runtime/hand_off.exe" "$type" "$module" "$mode" "$hand_offs" \
        "$limit" </dev/null >/dev/null 2>&1 || rc=$?
    if [ "$rc" -eq 0 ]; then echo "$runtime $type $column ok"; else echo "$runtime $type $column hung"; fi
}
export -f one_run
export out limit NALVO_WINE64

types=(0 1 2 3 4 5 6 7 8 9 10)
names=("std::counting_semaphore" "std::binary_semaphore" "std::latch" "std::barrier" "std::atomic<int> wait"
       "nalvo::counting_semaphore" "nalvo::binary_semaphore" "nalvo::latch" "nalvo::barrier" "nalvo::atomic<int> wait"
       "nalvo::atomic<32 bytes> wait")
columns=("same running $n same" "cross running $n cross" "same asleep $n_asleep same_asleep"
         "cross asleep $n_asleep cross_asleep")
echo "== $runs runs a cell, $n hand-offs a run ($n_asleep asleep), watchdog ${limit} s, $parallel runs at a time;" \
    "runtimes: ${runtimes[*]}"
results="$out/results.txt"
for runtime in "${runtimes[@]}"; do
    for t in "${types[@]}"; do
        for c in "${columns[@]}"; do
            for _ in $(seq "$runs"); do
                echo "$runtime $t $c"
            done
        done
    done
done | xargs -P "$parallel" -L 1 bash -c 'one_run "$@"' _ >"$results"

# cell TYPE COLUMN: "hung/runs" for each runtime, comma-separated.
cell() {
    local runtime text=""
    for runtime in "${runtimes[@]}"; do
        text+="${text:+, }$(grep -c "^$runtime $1 $2 hung$" "$results" || true)/$runs"
    done
    echo "$text"
}
printf '\n| %-28s | %-14s | %-14s | %-19s | %-21s |\n' type "same module" "across modules" "same, waiter asleep" \
    "across, waiter asleep"
printf '|%s|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..30})" "$(printf -- '-%.0s' {1..16})" \
    "$(printf -- '-%.0s' {1..16})" "$(printf -- '-%.0s' {1..21})" "$(printf -- '-%.0s' {1..23})"
for t in "${types[@]}"; do
    printf '| %-28s | %-14s | %-14s | %-19s | %-21s |\n' "${names[$t]}" "$(cell "$t" same)" "$(cell "$t" cross)" \
        "$(cell "$t" same_asleep)" "$(cell "$t" cross_asleep)"
done
echo "(hung runs / runs, runtime ${runtimes[*]}; MinGW-w64 $(x86_64-w64-mingw32-g++-posix -dumpversion)," \
    "$(${NALVO_WINE64} --version 2>/dev/null))"
