#!/usr/bin/env bash
# Formats every C++ file of the project in place, as .clang-format says.
source "$(dirname "$0")/common.sh"
ensure_packages "$FORMAT_PACKAGE"
cd "$NALVO_ROOT"
cxx_files | xargs -r -d '\n' "$FORMAT_PACKAGE" --style=file -i
