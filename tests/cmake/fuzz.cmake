# Short coverage-guided fuzzing runs (libFuzzer, ASan + UBSan) of the
# inputs from outside: protocol lines, game files and UCI lines. The fuzz
# targets are built with clang++ by fuzz/build.sh into this build's fuzz/ folder; the
# longer runs are described in docs/robustness.md.
set(VORNESK_FUZZ_DIR ${CMAKE_BINARY_DIR}/fuzz)
# Each target runs a fixed number of inputs from a fixed seed, about a
# minute's work on one core: the same inputs on any machine, however fast or
# loaded. A single input that hangs is still caught, with a bound generous
# enough that a loaded machine cannot trip it.
set(VORNESK_FUZZ_RUNS_protocol 3000 CACHE STRING "Inputs of the protocol fuzz target in the test suite")
set(VORNESK_FUZZ_RUNS_gamefile 20000 CACHE STRING "Inputs of the game-file fuzz target in the test suite")
set(VORNESK_FUZZ_RUNS_uci 50000 CACHE STRING "Inputs of the UCI fuzz target in the test suite")
add_test(NAME fuzz_build
  COMMAND sh ${CMAKE_SOURCE_DIR}/fuzz/build.sh ${VORNESK_FUZZ_DIR})
set_tests_properties(fuzz_build PROPERTIES
  FIXTURES_SETUP fuzz_binaries LABELS fuzz TIMEOUT 600)
foreach(target protocol gamefile uci)
  add_test(NAME fuzz_${target}
    COMMAND sh ${CMAKE_SOURCE_DIR}/fuzz/run.sh ${target} 0 ${VORNESK_FUZZ_DIR}
            -runs=${VORNESK_FUZZ_RUNS_${target}} -seed=1)
  set_tests_properties(fuzz_${target} PROPERTIES
    ENVIRONMENT FUZZ_INPUT_TIMEOUT=120
    FIXTURES_REQUIRED fuzz_binaries LABELS fuzz TIMEOUT 1800)
endforeach()

# The script says what is missing and nothing else: a header line that lost
# its comment mark ran as a command and printed "not found" on every run.
add_test(NAME fuzz_run_script_speaks_only_of_what_is_missing
  COMMAND sh -c "out=$(sh \"$0\" protocol 0 /nonexistent-fuzz-dir 2>&1); echo \"$out\"; \
[ \"$out\" = 'fuzz/run.sh: /nonexistent-fuzz-dir/fuzz_protocol missing (run fuzz/build.sh /nonexistent-fuzz-dir)' ]"
    ${CMAKE_SOURCE_DIR}/fuzz/run.sh)
