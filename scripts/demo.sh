#!/usr/bin/env bash
# The main job: builds the example programs and runs them against the
# Windows DLLs under Wine, then against the host libraries. The last line is
# the verdict, from the programs' exit codes.
source "$(dirname "$0")/common.sh"
ensure_packages "${BUILD_PACKAGES[@]}"
cd "$NALVO_ROOT"

failures=()

# build PRESET: configures and builds the example programs; the output goes to
# build/PRESET/demo-build.log and is shown only if something fails.
build() {
    local preset=$1
    local log="$NALVO_ROOT/build/$preset/demo-build.log"
    mkdir -p "$NALVO_ROOT/build/$preset"
    echo "== building the $preset configuration (log: build/$preset/demo-build.log)"
    if ! cmake --preset "$preset" -S "$NALVO_ROOT" >"$log" 2>&1; then
        tail -n 30 "$log"
        failures+=("configuring $preset")
        return 1
    fi
    local programs_list="$NALVO_ROOT/build/$preset/examples/example_programs.txt"
    local targets=()
    local program
    while read -r program; do
        [ -n "$program" ] && targets+=("$(basename "$program" .exe)")
    done <"$programs_list"
    if ! cmake --build --preset "$preset" --target "${targets[@]}" >>"$log" 2>&1; then
        tail -n 30 "$log"
        failures+=("building $preset")
        return 1
    fi
}

# run_each PRESET RUNNER...: runs every example program of the build through
# RUNNER (nothing for native programs) and records the ones that fail.
run_each() {
    local preset=$1
    shift
    local program rc
    while read -r program; do
        [ -n "$program" ] || continue
        rc=0
        "$@" "$program" || rc=$?
        if [ $rc -ne 0 ]; then
            echo "$(basename "$program") exited with $rc"
            failures+=("$(basename "$program") ($preset) exited with $rc")
        fi
    done <"$NALVO_ROOT/build/$preset/examples/example_programs.txt"
}

if build windows; then
    echo "== Windows x64: libnalvo_atomic.dll under Wine"
    export WINEPREFIX="$NALVO_ROOT/build/windows/wineprefix"
    if wine_start; then
        run_each windows run_wine
    else
        failures+=("starting Wine")
    fi
    wine_stop
fi

if build host; then
    echo "== Linux x86-64: libnalvo_atomic.so"
    echo "   (expected here: Linux has no WaitOnAddress, so every wait goes to the pool's wait lists)"
    run_each host
fi

if [ ${#failures[@]} -eq 0 ]; then
    echo "demo: all checks passed"
else
    msg=$(printf '%s; ' "${failures[@]}")
    echo "demo: FAILED: ${msg%; }"
    exit 1
fi
