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

BUILD_PACKAGES=(cmake ninja-build g++ python3 libgtest-dev googletest
                g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64)
# pkgconf and MinGW's pkg-config wrapper (mingw-w64-tools): the consumer
# built by hand from the installed .pc files. clang and lld: the Clang
# presets, and the other compiler of the cross-compiler test.
TEST_PACKAGES=(qemu-user pkgconf mingw-w64-tools clang lld)
BENCH_PACKAGES=(libbenchmark-dev python3-matplotlib)

# configure_and_build PRESET [TARGET...]
# One compiler per core: Ninja's default of two more took about a tenth
# more time on two cores, where the compilers' working sets compete.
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

# ---- Wine ---------------------------------------------------------------------
# Every Windows program these scripts run goes through run_wine, with this one
# environment: no debug channels, no Mono or Gecko installer, and no debugger
# (winedbg on an unhandled exception can end the process with exit code 0,
# which would make a crash look like success).
WINE64=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver64
WINE_ENV=(WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml,winedbg.exe=")

# wine_start PREFIX (an absolute path): creates the prefix on first use (its chatter goes to
# PREFIX-create.log), then keeps one wineserver for the runs that follow.
# The server gets files, not our output, so that a pipe reading this script's
# output is not held open by it.
wine_start() {
    local prefix=$1
    # The folder first: the server cannot start in a prefix that does not
    # exist yet (the first program would start a short-lived one instead).
    mkdir -p "$prefix"
    # Exits 2 when the prefix's server already runs: that one serves us.
    env WINEPREFIX="$prefix" "${WINE_ENV[@]}" "$WINESERVER" -p30 </dev/null >>"$prefix-server.log" 2>&1 || true
    if [ ! -f "$prefix/system.reg" ]; then
        echo "creating the Wine prefix (first run only)"
        if ! env WINEPREFIX="$prefix" "${WINE_ENV[@]}" "$WINE64" cmd /c exit 0 </dev/null >"$prefix-create.log" 2>&1; then
            echo "could not create the Wine prefix $prefix (see $prefix-create.log)" >&2
            return 1
        fi
    fi
}

# run_wine PREFIX PROGRAM [ARG...]: runs a Windows program, exit code and all.
run_wine() {
    local prefix=$1
    shift
    env WINEPREFIX="$prefix" "${WINE_ENV[@]}" "$WINE64" "$@" </dev/null
}

# wine_stop PREFIX: ends the prefix's wineserver and what it still serves.
wine_stop() {
    env WINEPREFIX="$1" "$WINESERVER" -k >/dev/null 2>&1 || true
}
