#!/usr/bin/env bash
# Compile time of #include <nalvo/atomic.hpp> against the standard headers
# it stands in for: best of 5 runs of -fsyntax-only on a unit that includes
# only that, for each compiler (host GCC and Clang, MinGW GCC).
#   scripts/header_cost.sh [INCLUDE_DIR]   (default: this checkout's include/)
source "$(dirname "$0")/common.sh"
ensure_packages g++ clang g++-mingw-w64-x86-64-posix
include=${1:-$NALVO_ROOT/include}
unit=$(mktemp --suffix=.cpp)
trap 'rm -f "$unit"' EXIT
best_of_5() {
    local best="" t
    for _ in 1 2 3 4 5; do
        t=$( { TIMEFORMAT=%R; time "$@" -fsyntax-only "$unit" >/dev/null 2>&1; } 2>&1 )
        if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
    done
    echo "$best"
}
printf '%-28s %8s %8s %8s\n' header g++ clang++ mingw-g++
for header in '<atomic>' '<atomic> <chrono>' '<nalvo/atomic.hpp>'; do
    : >"$unit"
    for h in $header; do echo "#include $h" >>"$unit"; done
    row=()
    for cxx in g++ clang++ x86_64-w64-mingw32-g++-posix; do
        row+=("$(best_of_5 "$cxx" -std=c++20 -I"$include")")
    done
    printf '%-28s %8s %8s %8s\n' "$header" "${row[@]}"
done
