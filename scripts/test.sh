#!/usr/bin/env bash
# Builds everything and runs the whole test suite: once in the normal
# build, once under the address and undefined-behaviour sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=$(nproc)

if [ -x scripts/install-deps.sh ]; then
  scripts/install-deps.sh
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build -j"$JOBS"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVORNESK_SANITIZE=ON > /dev/null
cmake --build build-asan -j"$JOBS"

status=0
echo "== tests (normal build)"
# Checks whose verdict rests on the machine's timing (label "timing") are
# measurements: run them with ctest -L timing.
ctest --test-dir build --output-on-failure -j"$JOBS" -LE timing || status=1
echo "== tests (address + undefined-behaviour sanitizers)"
# The GUI games measure the real engine's play and clock, and the fuzz
# targets are sanitizer builds of their own;
# under the sanitizers they only repeat the normal build's run slowly.
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$JOBS" -LE "slow|fuzz" || status=1
exit $status
