#!/bin/sh
# ctest's launcher for Windows programs: wine_run.sh WINE64 PROGRAM [ARGS...]
# WINEPREFIX and WINEDLLOVERRIDES come from the environment.
#
# Wine without its preloader (Debian's wine64) now and then fails to start a
# process: address randomisation put something where the shared user data
# must go (about 1 start in 3000 here). The program never ran, so that one
# failure, recognised by Wine's own message, is tried again; every other
# result, and everything the program printed, is passed on as it is.
wine=$1
shift
errors=$(mktemp) || exit 125
trap 'rm -f "$errors"' EXIT
attempt=1
while :; do
    WINEDEBUG=-all,err+virtual "$wine" "$@" 2>"$errors"
    rc=$?
    if [ "$rc" -ne 0 ] && [ "$attempt" -lt 5 ] &&
        grep -q "wine: failed to map the shared user data" "$errors"; then
        echo "wine_run.sh: Wine failed to start $1; starting it again" >&2
        attempt=$((attempt + 1))
        continue
    fi
    cat "$errors" >&2
    exit "$rc"
done
