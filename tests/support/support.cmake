# velora_add_test(NAME SOURCES … LIBS … [POSTGRES]): one QtTest executable and its ctest entry.
# With POSTGRES the test is registered twice: once on SQLite, once on the PostgreSQL given by
# VELORA_TEST_POSTGRES_URL at ctest time (scripts/test starts a throwaway cluster).
function(velora_add_test name)
    cmake_parse_arguments(ARG "POSTGRES" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VELORA_TEST_BACKEND=sqlite")
    if(ARG_POSTGRES)
        add_test(NAME ${name}_postgres COMMAND ${name})
        set_tests_properties(${name}_postgres PROPERTIES
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VELORA_TEST_BACKEND=postgres"
            LABELS postgres)
    endif()
endfunction()
