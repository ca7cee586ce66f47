# Tests of tests/packaging: the installed software, as shell scripts.
# The .deb packages built, checked and run from their unpacked files (CPack and lintian are slow).
add_test(NAME packages_test COMMAND ${CMAKE_CURRENT_LIST_DIR}/packages_test.sh
    ${CMAKE_BINARY_DIR} ${PROJECT_VERSION} ${VELORA_APP_ID})
set_tests_properties(packages_test PROPERTIES TIMEOUT 600 LABELS packaging)
# scripts/demo beside a person's own settings.
add_test(NAME demo_test COMMAND ${CMAKE_CURRENT_LIST_DIR}/demo_test.sh ${CMAKE_BINARY_DIR})
set_tests_properties(demo_test PROPERTIES TIMEOUT 300 LABELS packaging)
