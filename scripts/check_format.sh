#!/usr/bin/env bash
# Lists every C++ file of the project that .clang-format would change, and
# fails if there is one; scripts/format.sh fixes them.
source "$(dirname "$0")/common.sh"
ensure_packages "$FORMAT_PACKAGE"
cd "$NALVO_ROOT"
# One run over all files; each place it would change is a line
# "FILE:LINE:COLUMN: error: code should be clang-formatted".
status=0
output=$(cxx_files | xargs -r -d '\n' "$FORMAT_PACKAGE" --style=file --dry-run --Werror 2>&1) || status=$?
unformatted=$(sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' <<<"$output" | uniq)
if [ -n "$unformatted" ]; then
    echo "Not formatted as .clang-format says ($(wc -l <<<"$unformatted") files):" >&2
    sed 's/^/  /' <<<"$unformatted" >&2
    echo "Fix them with: scripts/format.sh" >&2
    exit 1
fi
if [ "$status" -ne 0 ]; then
    printf '%s\n' "$output" >&2
    echo "$FORMAT_PACKAGE failed (exit $status)" >&2
    exit 1
fi
echo "format: every C++ file as .clang-format says"
