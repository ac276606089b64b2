#!/bin/sh
# Builds the fuzz targets (fuzz_protocol, fuzz_gamefile, fuzz_uci) with clang++
# and libFuzzer under ASan and UBSan: fuzz/build.sh [BUILD_DIR]; the
# default folder is build-fuzz/ in the checkout.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/../build-fuzz}
cxx=${CXX_FUZZ:-clang++}
if ! command -v "$cxx" >/dev/null 2>&1; then
    echo "fuzz/build.sh: $cxx not found (scripts/install-deps.sh installs clang)" >&2
    exit 1
fi
cmake -S "$here" -B "$out" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
cmake --build "$out" -j"$(nproc)"
