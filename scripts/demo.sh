#!/usr/bin/env bash
# The main job: builds the example program and runs it against the Windows
# DLLs under Wine, then against the host libraries.
source "$(dirname "$0")/common.sh"
ensure_packages "${BUILD_PACKAGES[@]}"
cd "$NALVO_ROOT"

configure_and_build windows shared_counter
configure_and_build host shared_counter

echo "== Windows x64 (libnalvo_atomic.dll under Wine)"
prefix="$NALVO_ROOT/build/windows/wineprefix"
windows_rc=0
WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
    "$WINE64" "$NALVO_ROOT/build/windows/bin/shared_counter.exe" </dev/null || windows_rc=$?
WINEPREFIX=$prefix "$WINESERVER" -k 2>/dev/null || true

echo "== Linux x86-64 (libnalvo_atomic.so)"
host_rc=0
"$NALVO_ROOT/build/host/bin/shared_counter" || host_rc=$?
exit $(( windows_rc | host_rc ))
