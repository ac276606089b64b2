# The layer order of src/ (scripts/include-graph.py), and the guard itself
# failing where it must.
add_test(NAME include_graph COMMAND sh ${CMAKE_SOURCE_DIR}/tests/scripts/include_graph_test.sh)
set_tests_properties(include_graph PROPERTIES LABELS format TIMEOUT 300)
