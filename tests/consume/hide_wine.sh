#!/bin/sh
# unshare --mount sh hide_wine.sh COMMAND [ARG...]
# Runs COMMAND on this machine as if Wine were not installed: an empty
# tmpfs over each of Wine's folders and /dev/null (not executable) over each
# Wine command on PATH, in the private mount namespace that unshare made,
# which ends with COMMAND; the machine's own mounts stay as they are.
# Exits 3 before running COMMAND if Wine could not be hidden.
set -eu
for dir in /usr/lib/wine /usr/lib64/wine /usr/lib/x86_64-linux-gnu/wine /usr/lib/i386-linux-gnu/wine /opt/wine*; do
    if [ -d "$dir" ]; then
        mount -t tmpfs tmpfs "$dir" || exit 3
    fi
done
old_ifs=$IFS
IFS=:
for dir in $PATH; do
    for file in "$dir"/wine*; do
        if [ -f "$file" ]; then
            mount --bind /dev/null "$file" || exit 3
        fi
    done
done
IFS=$old_ifs
for name in wine wine64 wineserver wineserver64; do
    if command -v "$name" >/dev/null || [ -e "/usr/lib/wine/$name" ]; then
        echo "hide_wine.sh: $name is still found" >&2
        exit 3
    fi
done
exec "$@"
