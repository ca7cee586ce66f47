# Tests of tests/packaging: the installed software, as shell scripts.
# scripts/demo beside a person's own settings.
add_test(NAME demo_test COMMAND ${CMAKE_CURRENT_LIST_DIR}/demo_test.sh ${CMAKE_BINARY_DIR})
set_tests_properties(demo_test PROPERTIES TIMEOUT 300 LABELS packaging)
