# The profile-guided build: the training's profile is found for every object
# of the engine (and a missing one is named).
if(VORNESK_PGO)
  add_test(NAME pgo_profile_for_each_engine_object
    COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DPROFILE_DIR=${VORNESK_PGO_DIR}/profile
            -P ${CMAKE_SOURCE_DIR}/cmake/pgo-check.cmake)
  set_tests_properties(pgo_profile_for_each_engine_object PROPERTIES TIMEOUT 60)
  add_test(NAME pgo_check_names_a_missing_profile
    COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DPROFILE_DIR=${CMAKE_BINARY_DIR}/CMakeFiles
            -P ${CMAKE_SOURCE_DIR}/cmake/pgo-check.cmake)
  set_tests_properties(pgo_check_names_a_missing_profile PROPERTIES TIMEOUT 60
    PASS_REGULAR_EXPRESSION "no profile in .*CMakeFiles#vornesk_core.dir#src#search#node.cpp.gcda")
endif()
