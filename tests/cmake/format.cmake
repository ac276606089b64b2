# The layout of every C++ file (src/, tests/, tools/, bench/, fuzz/) against .clang-format; skipped (exit 77)
# only when no clang-format is installed.
add_test(NAME clang_format COMMAND sh ${CMAKE_SOURCE_DIR}/tests/scripts/check_format.sh)
set_tests_properties(clang_format PROPERTIES
  LABELS format
  SKIP_RETURN_CODE 77
  TIMEOUT 120)
