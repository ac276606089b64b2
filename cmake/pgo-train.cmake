# The training run of the profile-guided build (cmake -P, called by the
# build; see the top CMakeLists.txt). Arguments (-D):
#   ENGINE       the instrumented engine
#   PROFILE_DIR  where it writes its profile (cleared first, so that counts
#                of an older engine are never added to the new ones)
#   RUN_DIR      its working folder, inside the build folder
#   SOURCE_DIR   the source tree (fixed keys and the training games)
#   GAMES        the training games, separated by ";"
#
# Each game is a fixed-depth test run with fixed keys: the same tree and so
# the same profile on any machine, however fast or loaded.
foreach(var ENGINE PROFILE_DIR RUN_DIR SOURCE_DIR GAMES)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "pgo-train.cmake: ${var} not given")
  endif()
endforeach()

file(REMOVE_RECURSE "${PROFILE_DIR}" "${RUN_DIR}")
file(MAKE_DIRECTORY "${PROFILE_DIR}" "${RUN_DIR}/games")
file(COPY "${SOURCE_DIR}/docs/study/random.tab" DESTINATION "${RUN_DIR}")
foreach(game ${GAMES})
  file(COPY "${SOURCE_DIR}/games/${game}" DESTINATION "${RUN_DIR}/games")
endforeach()

foreach(game ${GAMES})
  execute_process(
    COMMAND "${ENGINE}" -file "${game}" -test 1 -depth 6 -color white
    WORKING_DIRECTORY "${RUN_DIR}"
    OUTPUT_FILE "${RUN_DIR}/${game}.out"
    ERROR_FILE "${RUN_DIR}/${game}.err"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "profile training: ${ENGINE} -file ${game} failed (${status}); see ${RUN_DIR}")
  endif()
endforeach()
