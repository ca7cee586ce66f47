# Tests of the hosted kit under deploy/supabase: its migrations on a stand-in of a hosted
# project's database, and its functions under Deno. They run on PostgreSQL only (the throwaway
# cluster of scripts/test); Deno and the client library come from tests/deploy/node_modules,
# which scripts/setup installs.
set(VELORA_KIT_DIR ${CMAKE_SOURCE_DIR}/deploy/supabase)
set(VELORA_KIT_TOOLS ${CMAKE_SOURCE_DIR}/tests/deploy)

function(velora_add_kit_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test Qt6::Sql ${ARG_LIBS})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    target_compile_definitions(${name} PRIVATE VELORA_KIT_DIR="${VELORA_KIT_DIR}" VELORA_KIT_TOOLS="${VELORA_KIT_TOOLS}")
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VELORA_TEST_BACKEND=postgres" LABELS postgres)
endfunction()

velora_add_kit_test(kit_schema_test SOURCES deploy/kit_schema_test.cpp deploy/kit_database.h LIBS velora_server_lib)
