#!/bin/sh
# fuzz/run.sh protocol|gamefile|uci SECONDS [BUILD_DIR] [libFuzzer options]
#
# SECONDS bounds the run by the clock (0: no bound). The test suite passes
# 0 with -runs=N -seed=S instead, so that what it fuzzes is the same on a
# fast machine and a slow one, and a verdict never depends on the load.
#
# The run starts from the checked-in inputs of fuzz/corpus/<target>/ (the
# regression inputs among them run first, every time) and the dictionary
# fuzz/<target>.dict. New inputs go to a scratch corpus, so the checked-in
# one stays as it is: $FUZZ_WORK/<target> when FUZZ_WORK is set (kept, and
# used again by the next run), else a temporary folder removed at the end.
# Crashes, sanitizer reports, leaks of the live counters and inputs that run
# longer than FUZZ_INPUT_TIMEOUT seconds (default 10) are written to BUILD_DIR/artifacts/ and make the
# run fail (exit status other than 0). BUILD_DIR defaults to build-fuzz/
# and must hold the binaries of fuzz/build.sh.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
target=${1:?target: protocol, gamefile or uci}
seconds=${2:?seconds}
out=${3:-$here/../build-fuzz}
[ $# -ge 3 ] && shift 3 || shift $#
binary=$out/fuzz_$target
[ -x "$binary" ] || { echo "fuzz/run.sh: $binary missing (run fuzz/build.sh $out)" >&2; exit 1; }
if [ -n "${FUZZ_WORK:-}" ]; then
    corpus=$FUZZ_WORK/$target
    mkdir -p "$corpus"
else
    corpus=$(mktemp -d "${TMPDIR:-/tmp}/vornesk-fuzz-$target-XXXXXX")
    trap 'rm -rf "$corpus"' EXIT
fi
mkdir -p "$out/artifacts"
"$binary" -max_total_time="$seconds" -timeout="${FUZZ_INPUT_TIMEOUT:-10}" -print_final_stats=1 \
    -dict="$here/$target.dict" -artifact_prefix="$out/artifacts/$target-" \
    "$@" "$corpus" "$here/corpus/$target"
