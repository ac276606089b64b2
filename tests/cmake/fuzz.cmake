# Short coverage-guided fuzzing runs (libFuzzer, ASan + UBSan) of the
# inputs from outside: protocol lines, game files and UCI lines. The fuzz targets are
# built with clang++ by fuzz/build.sh into this build's fuzz/ folder; the
# longer runs are described in docs/robustness.md.
set(VORNESK_FUZZ_DIR ${CMAKE_BINARY_DIR}/fuzz)
set(VORNESK_FUZZ_SECONDS 60 CACHE STRING "Seconds of each fuzz target in the test suite")
add_test(NAME fuzz_build
  COMMAND sh ${CMAKE_SOURCE_DIR}/fuzz/build.sh ${VORNESK_FUZZ_DIR})
set_tests_properties(fuzz_build PROPERTIES
  FIXTURES_SETUP fuzz_binaries LABELS fuzz TIMEOUT 600)
foreach(target protocol gamefile)
  add_test(NAME fuzz_${target}
    COMMAND sh ${CMAKE_SOURCE_DIR}/fuzz/run.sh ${target} ${VORNESK_FUZZ_SECONDS} ${VORNESK_FUZZ_DIR})
  set_tests_properties(fuzz_${target} PROPERTIES
    FIXTURES_REQUIRED fuzz_binaries LABELS fuzz TIMEOUT 900)
endforeach()

# The UCI dialogue's command lines: a fixed number of inputs from a fixed
# seed, so that every run of the suite tries the same ones.
set(VORNESK_FUZZ_UCI_RUNS 50000 CACHE STRING "Inputs of the UCI fuzz target in the test suite")
add_test(NAME fuzz_uci
  COMMAND sh ${CMAKE_SOURCE_DIR}/fuzz/run.sh uci 0 ${VORNESK_FUZZ_DIR}
          -runs=${VORNESK_FUZZ_UCI_RUNS} -seed=20261224)
set_tests_properties(fuzz_uci PROPERTIES
  FIXTURES_REQUIRED fuzz_binaries LABELS fuzz TIMEOUT 900)
