#!/usr/bin/env bash
# Checks the format, then builds and runs every test suite: Windows under
# Wine (GCC, then Clang), host (GCC, then Clang), host with TSan, host with
# ASan+UBSan. Fails if the format check or any suite fails.
source "$(dirname "$0")/common.sh"
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
cd "$NALVO_ROOT"

# Twice as many tests as cores: many of them mostly sleep (settle pauses,
# timed waits, Wine start-ups), so the cores stay busy (docs/decisions.md).
test_jobs=$((2 * $(nproc)))
failed=()
start=$SECONDS
echo "== format"
if ! "$NALVO_ROOT/scripts/check_format.sh"; then
    failed+=("format")
fi
# One preset at a time: the suites keep the cores busy, and their spinning
# threads burn more when a compiler takes their partners' cores.
for preset in windows windows-clang host host-clang host-tsan host-asan; do
    echo "== $preset: build"
    phase=$SECONDS
    if ! configure_and_build "$preset"; then
        failed+=("$preset (build)")
        continue
    fi
    echo "== $preset: built in $((SECONDS - phase)) s; test"
    phase=$SECONDS
    if ! ctest --preset "$preset" -j "$test_jobs"; then
        failed+=("$preset")
    fi
    restarts="build/$preset/wineprefix-restarts.log"
    if [ -s "$restarts" ]; then
        echo "== $preset: Wine itself failed $(wc -l <"$restarts") program start(s), started again (see $restarts)"
    fi
    echo "== $preset: tested in $((SECONDS - phase)) s"
done
echo "== all suites: $((SECONDS - start)) s"
if [ ${#failed[@]} -gt 0 ]; then
    echo "FAILED: ${failed[*]}" >&2
    exit 1
fi
echo "all test suites passed"
