#!/usr/bin/env bash
# Builds and runs every test suite: Windows under Wine (GCC, then Clang),
# host (GCC, then Clang), host with TSan, host with ASan+UBSan. Fails if any
# suite fails.
source "$(dirname "$0")/common.sh"
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
cd "$NALVO_ROOT"

jobs=$(nproc)
failed=()
start=$SECONDS
# Each preset's tests run while the next preset builds: much of a test run
# waits (Wine's start-ups, sleeps, settle pauses), and the compiler fills
# that time. The compiler runs at a lower priority, so that the tests, whose
# threads spin and sleep in turn, run nearly as on an idle machine. One test
# run at a time; its output is shown when it ends.
BUILD_NICENESS=10
tester=""
tested=""
finish_tests() {
    if [ -z "$tester" ]; then
        return 0
    fi
    local ok=1
    wait "$tester" || ok=0
    cat "build/$tested/ctest.log"
    if [ $ok -eq 0 ]; then
        failed+=("$tested")
    fi
    echo "== $tested: tests done at $((SECONDS - start)) s"
    tester=""
}
for preset in windows windows-clang host host-clang host-tsan host-asan; do
    echo "== $preset: build"
    phase=$SECONDS
    if ! configure_and_build "$preset"; then
        failed+=("$preset (build)")
        continue
    fi
    echo "== $preset: built in $((SECONDS - phase)) s"
    finish_tests
    echo "== $preset: test"
    ctest --preset "$preset" -j "$jobs" >"build/$preset/ctest.log" 2>&1 &
    tester=$!
    tested=$preset
done
finish_tests
echo "== all suites: $((SECONDS - start)) s"
if [ ${#failed[@]} -gt 0 ]; then
    echo "FAILED: ${failed[*]}" >&2
    exit 1
fi
echo "all test suites passed"
