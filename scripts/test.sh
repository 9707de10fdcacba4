#!/usr/bin/env bash
# Builds and runs every test suite: Windows under Wine (GCC, then Clang),
# host (GCC, then Clang), host with ASan+UBSan, host with TSan. Fails if any
# suite fails.
source "$(dirname "$0")/common.sh"
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
cd "$NALVO_ROOT"

jobs=$(nproc)
failed=()
start=$SECONDS
for preset in windows windows-clang host host-clang host-asan host-tsan; do
    echo "== $preset: build"
    phase=$SECONDS
    if ! configure_and_build "$preset"; then
        failed+=("$preset (build)")
        continue
    fi
    echo "== $preset: test"
    if ! ctest --preset "$preset" -j "$jobs"; then
        failed+=("$preset")
    fi
    echo "== $preset: $((SECONDS - phase)) s"
done
echo "== all suites: $((SECONDS - start)) s"
if [ ${#failed[@]} -gt 0 ]; then
    echo "FAILED: ${failed[*]}" >&2
    exit 1
fi
echo "all test suites passed"
