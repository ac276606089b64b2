# Short coverage-guided fuzzing runs (libFuzzer, ASan + UBSan) of the two
# inputs from outside: protocol lines and game files. The fuzz targets are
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
