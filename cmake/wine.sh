#!/bin/sh
# Everything the project does with Wine: its environment, the server's start
# and stop, and the one place that starts a program again when Wine, not the
# program, failed. ctest's launcher, its "wine" fixture, the repeated exit
# runs (through the launcher) and scripts/*.sh all come here.
#   sh wine.sh start                ctest's fixture: the server, and the prefix on first use
#   sh wine.sh stop                 ends the server and what it still serves
#   sh wine.sh run PROGRAM [ARG...] ctest's launcher: the program's exit code and output
#   . wine.sh library               (from a shell script) the functions below, nothing run
# WINEPREFIX names the prefix (an absolute path); NALVO_WINE64 and
# NALVO_WINESERVER the loader and the server (CMake passes the ones it found).

NALVO_WINE64=${NALVO_WINE64:-/usr/lib/wine/wine64}
NALVO_WINESERVER=${NALVO_WINESERVER:-/usr/lib/wine/wineserver64}
# Quiet, but for err+virtual, which names the first start-up failure below.
export WINEDEBUG=-all,err+virtual
# No debugger (winedbg.exe=): it would catch an unhandled exception and often
# let the process end with code 0, so that a crash passed. mscoree and mshtml
# off, so that creating the prefix does not ask to install Mono and Gecko.
export WINEDLLOVERRIDES="mscoree,mshtml,winedbg.exe="
# A server outlives its last client by this long (seconds): one serves a
# whole ctest or script run, and ends by itself should the run be cut off.
nalvo_wine_server_linger=120

# nalvo_wine_failure FILE: prints why Wine itself failed, if FILE (a run's
# standard error) shows one of the failures after which the program is
# started again; prints nothing for every other result. In each the program
# never ran or was cut off by Wine: its own failures are exit codes.
nalvo_wine_failure() {
    # Wine without its preloader (Debian's wine64): address randomisation put
    # something where the shared user data must go (rare: docs/testing.md).
    if grep -q "wine: failed to map the shared user data" "$1"; then
        echo "Wine could not map the shared user data"
    # The client lost its wineserver (recvmsg or write; rare, under load:
    # docs/testing.md). The thread id in these lines is hexadecimal.
    elif grep -Eq "wine client error:[0-9a-f]*: (recvmsg: Connection reset by peer|write: Bad file descriptor)" "$1"; then
        echo "the Wine client lost its server"
    fi
}

# wine_run PROGRAM [ARG...]: runs a Windows program, exit code and all; at
# most 5 starts. Each start again is said on standard error in a line with
# "started again", which the repeated runs count, and added to
# $WINEPREFIX-restarts.log, which wine_start empties: scripts/test.sh
# reports its count, so that a rising rate is seen.
wine_run() {
    nalvo_errors=$(mktemp) || return 125
    nalvo_attempt=1
    while :; do
        "$NALVO_WINE64" "$@" 2>"$nalvo_errors" && nalvo_rc=0 || nalvo_rc=$?
        nalvo_reason=""
        if [ "$nalvo_rc" -ne 0 ] && [ "$nalvo_attempt" -lt 5 ]; then
            nalvo_reason=$(nalvo_wine_failure "$nalvo_errors")
        fi
        if [ -z "$nalvo_reason" ]; then
            break
        fi
        echo "wine.sh: $nalvo_reason (exit $nalvo_rc): $1 started again" | tee -a "$WINEPREFIX-restarts.log" >&2
        nalvo_attempt=$((nalvo_attempt + 1))
    done
    cat "$nalvo_errors" >&2
    rm -f "$nalvo_errors"
    return "$nalvo_rc"
}

# wine_start: a persistent server for the prefix, then one program run,
# which creates the prefix on first use and starts Wine's services. The
# server and the services outlive the caller: they get files, not its
# output, or a pipe reading it (ctest's) would stay open for them.
wine_start() {
    # The folder first: a server cannot start in a prefix that does not
    # exist yet, and the first program would start a short-lived one instead.
    mkdir -p "$WINEPREFIX"
    : >"$WINEPREFIX-restarts.log"
    # Exits non-zero when the prefix's server already runs: that one serves.
    "$NALVO_WINESERVER" -p"$nalvo_wine_server_linger" </dev/null >>"$WINEPREFIX-server.log" 2>&1 || true
    if ! wine_run cmd /c exit 0 </dev/null >"$WINEPREFIX-start.log" 2>&1; then
        echo "wine.sh: Wine could not start a program in $WINEPREFIX (see $WINEPREFIX-start.log)" >&2
        return 1
    fi
}

# wine_stop: ends the prefix's server and what it still serves.
wine_stop() {
    "$NALVO_WINESERVER" -k >/dev/null 2>&1 || true
}

case "${1:-}" in
library) ;;
start | stop)
    action=$1
    shift
    "wine_$action" "$@"
    ;;
run)
    shift
    wine_run "$@"
    ;;
*)
    echo "usage: wine.sh start | stop | run PROGRAM [ARG...] | (sourced) library" >&2
    exit 2
    ;;
esac
