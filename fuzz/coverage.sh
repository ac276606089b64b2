#!/bin/sh
# Line coverage of the engine's sources reached by fuzz corpora:
#   fuzz/coverage.sh protocol|gamefile [CORPUS_DIR ...]
# Builds the target with llvm's source-based coverage (no sanitizers) in
# build-fuzz-cov/, runs every input of the corpora once (default: the
# checked-in corpus) and prints llvm-cov's report for src/. Needs llvm-14
# (llvm-profdata, llvm-cov) beside clang.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
target=${1:?target: protocol or gamefile}
shift
[ $# -gt 0 ] || set -- "$here/corpus/$target"
out=$here/../build-fuzz-cov
cmake -S "$here" -B "$out" -DCMAKE_CXX_COMPILER=clang++ -DFUZZ_COVERAGE=ON >/dev/null
cmake --build "$out" -j"$(nproc)" --target "fuzz_$target" >/dev/null
rm -f "$out/$target".*.profraw
LLVM_PROFILE_FILE="$out/$target.%p.profraw" "$out/fuzz_$target" -runs=0 "$@" >/dev/null 2>&1
llvm-profdata-14 merge -sparse "$out/$target".*.profraw -o "$out/$target.profdata"
llvm-cov-14 report "$out/fuzz_$target" -instr-profile="$out/$target.profdata" \
    -show-region-summary=false -show-branch-summary=false \
    "$here/../src" "$here/fuzz_$target.cpp"
