#!/usr/bin/env bash
# Builds the engine if needed and starts it in the current folder (where
# it reads or writes random.tab and finds games/). Arguments are passed on.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$root/build" -j"$(nproc)" --target vornesk > /dev/null
exec "$root/build/vornesk" "$@"
