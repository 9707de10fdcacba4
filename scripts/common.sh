# Shared by the README's commands: installs what is missing, builds, runs
# Windows programs under Wine.
# shellcheck shell=bash
set -euo pipefail

NALVO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# ensure_packages PKG...: installs the Debian packages that are missing.
ensure_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing Debian packages: ${missing[*]}" >&2
        echo "Install them as root, then run this command again:" >&2
        echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
        exit 2
    fi
    echo "Installing ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# The formatter that .clang-format is written for (the reason is there).
FORMAT_PACKAGE=clang-format-16
BUILD_PACKAGES=(cmake ninja-build g++ python3 libgtest-dev googletest
                g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64)
# pkgconf and MinGW's pkg-config wrapper (mingw-w64-tools): the consumer
# built by hand from the installed .pc files. clang and lld: the Clang
# presets, and the other compiler of the cross-compiler test. spin: the
# wait protocol's model check (tests/model; its verifier is built with gcc).
# clang-format-16: the format check.
TEST_PACKAGES=(qemu-user pkgconf mingw-w64-tools clang lld spin "$FORMAT_PACKAGE")
BENCH_PACKAGES=(libbenchmark-dev python3-matplotlib)

# configure_and_build PRESET [TARGET...]
# One compiler per core: on few cores more compilers compete for the same
# caches and finish later (docs/decisions.md).
configure_and_build() {
    local preset=$1
    shift
    cmake --preset "$preset" -S "$NALVO_ROOT" >/dev/null
    if [ $# -gt 0 ]; then
        cmake --build --preset "$preset" --parallel "$(nproc)" --target "$@"
    else
        cmake --build --preset "$preset" --parallel "$(nproc)"
    fi
}

# cxx_files: every C++ file of the project, one a line, relative to NALVO_ROOT:
# the tracked ones in a git checkout, else every one under the source folders.
cxx_files() {
    if git -C "$NALVO_ROOT" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git -C "$NALVO_ROOT" ls-files -- '*.cpp' '*.hpp' '*.h'
    else
        (cd "$NALVO_ROOT" && find include runtime date_time tests bench examples -type f \
            \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' \) | sort)
    fi
}

# ---- Wine ---------------------------------------------------------------------
# cmake/wine.sh, which ctest uses too: Wine's environment, wine_start and
# wine_stop (the server of the prefix named by WINEPREFIX, which the caller
# exports), and wine_run, which starts a program again when Wine itself failed.
# shellcheck source=../cmake/wine.sh
. "$NALVO_ROOT/cmake/wine.sh" library

# run_wine PROGRAM [ARG...]: runs a Windows program, exit code and all, with
# nothing on its input.
run_wine() {
    wine_run "$@" </dev/null
}
