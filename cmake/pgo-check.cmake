# Checks that the profile-guided build found a profile for each of the
# engine's objects (cmake -P; tests/cmake/pgo.cmake runs it). GCC looks a
# profile up by the object's path below the build folder, "/" written as
# "#", and says nothing when it is missing (the build asks it not to, as a
# missing profile costs speed only); a training copy whose objects lie
# elsewhere would thus quietly give an engine without a profile.
#   BUILD_DIR    the build folder
#   PROFILE_DIR  the training's profile folder
foreach(var BUILD_DIR PROFILE_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "pgo-check.cmake: ${var} not given")
  endif()
endforeach()
file(GLOB_RECURSE objects RELATIVE "${BUILD_DIR}"
  "${BUILD_DIR}/CMakeFiles/vornesk_core.dir/*.o" "${BUILD_DIR}/CMakeFiles/vornesk.dir/*.o")
if(NOT objects)
  message(FATAL_ERROR "no engine objects under ${BUILD_DIR}")
endif()
set(missing "")
foreach(object ${objects})
  string(REGEX REPLACE "\\.o$" ".gcda" profile "${object}")
  string(REPLACE "/" "#" profile "${profile}")
  if(NOT EXISTS "${PROFILE_DIR}/${profile}")
    list(APPEND missing "${profile}")
  endif()
endforeach()
list(LENGTH objects count)
if(missing)
  list(JOIN missing "\n  " text)
  message(FATAL_ERROR "no profile in ${PROFILE_DIR} for:\n  ${text}")
endif()
message(STATUS "a profile for each of the ${count} engine objects")
