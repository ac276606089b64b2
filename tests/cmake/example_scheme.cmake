# The keep rule of docs/adding-a-scheme.md, taken from the page itself (its
# first C++ block), built into an engine of its own: the tests run that
# engine to show that a rule added through the registry alone reaches
# -scheme, the UCI KeepMethod combo and the study runner.
set(VORNESK_SCHEME_PAGE ${CMAKE_SOURCE_DIR}/docs/adding-a-scheme.md)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VORNESK_SCHEME_PAGE})
file(READ ${VORNESK_SCHEME_PAGE} page)
string(FIND "${page}" "```cpp\n" start)
if(start LESS 0)
  message(FATAL_ERROR "docs/adding-a-scheme.md holds no C++ block")
endif()
math(EXPR start "${start} + 7")
string(SUBSTRING "${page}" ${start} -1 rest)
string(FIND "${rest}" "```" length)
string(SUBSTRING "${rest}" 0 ${length} example)
file(WRITE ${CMAKE_BINARY_DIR}/example-scheme/upper_first.cpp "${example}")
add_executable(vornesk-example-scheme ${CMAKE_SOURCE_DIR}/src/shell/main.cpp
  ${CMAKE_BINARY_DIR}/example-scheme/upper_first.cpp)
target_link_libraries(vornesk-example-scheme PRIVATE vornesk_core)
add_dependencies(vornesk_tests vornesk-example-scheme)
set_target_properties(vornesk-example-scheme PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
