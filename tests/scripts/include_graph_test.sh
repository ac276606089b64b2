#!/bin/sh
# The layer guard: scripts/include-graph.py passes this checkout and fails,
# with exit status 1, on a copy with a planted back arrow, on a copy with two
# folders that include each other, and on arguments it cannot use.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
graph="$root/scripts/include-graph.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

expect() {  # expect STATUS TEXT -- command...
    want=$1 text=$2
    shift 3
    status=0
    "$@" >"$work/out" 2>&1 || status=$?
    if [ "$status" -ne "$want" ] || ! grep -q -- "$text" "$work/out"; then
        echo "FAILED: $* gave status $status (expected $want and '$text'):"
        cat "$work/out"
        failures=$((failures + 1))
    fi
}

expect 0 "against the layer order: none" -- python3 "$graph" "$root"

# A lower folder that includes an upper one.
cp -r "$root/src" "$work/back-src"
mkdir "$work/back" && mv "$work/back-src" "$work/back/src"
printf '#include "shell/uci.h"\n' >>"$work/back/src/base/text.cpp"
expect 1 "against the layer order: base -> shell" -- python3 "$graph" "$work/back"

# Two folders that include each other (the lower one against the order too).
mkdir -p "$work/pair"
cp -r "$root/src" "$work/pair/src"
printf '#include "hash/transposition.h"\n' >>"$work/pair/src/position/setup.cpp"
expect 1 "two-way: hash <-> position" -- python3 "$graph" "$work/pair"

# A folder the layer order does not know.
mkdir -p "$work/stray"
cp -r "$root/src" "$work/stray/src"
mkdir "$work/stray/src/extra"
printf '#include "base/types.h"\n' >"$work/stray/src/extra/extra.cpp"
expect 1 "folders without a layer: extra" -- python3 "$graph" "$work/stray"

expect 1 "no src/ folder" -- python3 "$graph" "$work/nowhere"
expect 1 "unknown option" -- python3 "$graph" --all
expect 0 "Exit status" -- python3 "$graph" --help

[ "$failures" -eq 0 ] && echo "include graph guard: every case as expected"
exit "$failures"
