#!/usr/bin/env bash
# Fails, naming the files, when a C++ source differs from .clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files -co --exclude-standard -- '*.cpp' '*.h' | while read -r f; do [ -f "$f" ] && echo "$f"; done)
if ! out="$(clang-format --dry-run --Werror "${files[@]}" 2>&1)"; then
    echo "$out" | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/not formatted: \1/p' | sort -u
    echo "run: clang-format -i FILE..."
    exit 1
fi
