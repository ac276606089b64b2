# vornesk-study: report parser, matrix, resumption, job lists, summary, and a
# tiny end-to-end study with the engine. Debian's python3, which has
# python3-matplotlib for the plots.
add_test(NAME study_tool
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/scripts/test_study.py -v)
set_tests_properties(study_tool PROPERTIES
  ENVIRONMENT "VORNESK_SOURCE_DIR=${CMAKE_SOURCE_DIR};VORNESK_ENGINE=${CMAKE_BINARY_DIR}/vornesk;VORNESK_EXAMPLE_ENGINE=${CMAKE_BINARY_DIR}/vornesk-example-scheme"
  TIMEOUT 900)

# The positions study's suite: up to date with the rule that builds it, every
# position legal, loaded and searched by the engine, and the same position
# as the game reached (Debian's stockfish replays the games for comparison).
add_test(NAME study_position_suite
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/scripts/test_position_suite.py -v)
set_tests_properties(study_position_suite PROPERTIES
  ENVIRONMENT "VORNESK_SOURCE_DIR=${CMAKE_SOURCE_DIR};VORNESK_ENGINE=${CMAKE_BINARY_DIR}/vornesk"
  TIMEOUT 900)

# A tiny positions study on more than one machine, for real: as a Slurm array
# job on a single-node Slurm, and as GNU parallel's job list over ssh to
# localhost; each test starts and stops its own daemons on free loopback ports.
foreach(cluster Slurm Ssh)
  string(TOLOWER ${cluster} name)
  add_test(NAME study_${name}
    COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/scripts/test_study_cluster.py -v ${cluster}Test)
  set_tests_properties(study_${name} PROPERTIES
    ENVIRONMENT "VORNESK_SOURCE_DIR=${CMAKE_SOURCE_DIR};VORNESK_ENGINE=${CMAKE_BINARY_DIR}/vornesk"
    TIMEOUT 900)
endforeach()
