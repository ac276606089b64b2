#!/bin/sh
# Checks that every C++ file of the project (src/, tests/, tools/, bench/,
# fuzz/) is laid out as the one .clang-format says (the project's
# clang-format is version 14). Skips, with a message, only when
# no clang-format is installed at all; scripts/install-deps.sh installs it.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
formatter=""
for candidate in clang-format-14 clang-format; do
    if command -v "$candidate" >/dev/null 2>&1; then
        formatter=$candidate
        break
    fi
done
if [ -z "$formatter" ]; then
    echo "SKIPPED: clang-format is not installed (scripts/install-deps.sh installs it)"
    exit 77
fi
cd "$root"
files=$(find src tests tools bench fuzz \( -name '*.cpp' -o -name '*.h' \) -not -path '*/node_modules/*' | sort)
count=$(echo "$files" | wc -l)
# shellcheck disable=SC2086
if "$formatter" --dry-run -Werror $files; then
    echo "$count files laid out as .clang-format says ($("$formatter" --version))"
else
    echo "files above differ from .clang-format: run $formatter -i on them" >&2
    exit 1
fi
