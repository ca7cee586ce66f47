# Tests of the hosted kit under deploy/supabase: its migrations on a stand-in of a hosted
# project's database (PostgreSQL only, the throwaway cluster of scripts/test), and its functions
# under Deno against velora-server (WITH_SQLITE: on SQLite too). Deno and the client library come
# from tests/deploy/node_modules, which scripts/setup installs.
set(VELORA_KIT_DIR ${CMAKE_SOURCE_DIR}/deploy/supabase)
set(VELORA_KIT_TOOLS ${CMAKE_SOURCE_DIR}/tests/deploy)

function(velora_add_kit_test name)
    cmake_parse_arguments(ARG "WITH_SQLITE" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test Qt6::Sql ${ARG_LIBS})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    target_compile_definitions(${name} PRIVATE VELORA_KIT_DIR="${VELORA_KIT_DIR}" VELORA_KIT_TOOLS="${VELORA_KIT_TOOLS}")
    if(ARG_WITH_SQLITE)
        add_test(NAME ${name} COMMAND ${name})
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VELORA_TEST_BACKEND=sqlite")
        set(pg_name ${name}_postgres)
    else()
        set(pg_name ${name})
    endif()
    add_test(NAME ${pg_name} COMMAND ${name})
    set_tests_properties(${pg_name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VELORA_TEST_BACKEND=postgres" LABELS postgres)
endfunction()

velora_add_kit_test(kit_schema_test SOURCES deploy/kit_schema_test.cpp deploy/kit_database.h LIBS velora_server_lib)
velora_add_kit_test(kit_functions_test WITH_SQLITE
    SOURCES deploy/kit_functions_test.cpp deploy/kit_functions_process.h server/auth_test_http.h
    LIBS velora_server_lib Qt6::Network)

# The functions type-check as the edge runtime's bundler checks them. Deno is run beside the
# installed packages, where it finds the client library.
set(kit_functions create_user list_users delete_user toggle_user_status update_user_password
    update_user_role send_notification assign_order_to_messenger)
list(TRANSFORM kit_functions PREPEND ${VELORA_KIT_DIR}/functions/)
list(TRANSFORM kit_functions APPEND /index.ts)
add_test(NAME kit_functions_typecheck
    COMMAND ${VELORA_KIT_TOOLS}/node_modules/@deno/linux-x64-glibc/deno check --node-modules-dir=manual
            --cached-only --no-lock ${kit_functions} ${VELORA_KIT_TOOLS}/serve_functions.ts
    WORKING_DIRECTORY ${VELORA_KIT_TOOLS})
set_tests_properties(kit_functions_typecheck PROPERTIES
    ENVIRONMENT "DENO_DIR=${CMAKE_BINARY_DIR}/deno-cache;NO_COLOR=1")

velora_add_kit_test(kit_rights_test WITH_SQLITE
    SOURCES deploy/kit_rights_test.cpp deploy/kit_database.h server/auth_test_http.h
    LIBS velora_server_lib Qt6::Network)

velora_add_kit_test(kit_history_test WITH_SQLITE
    SOURCES deploy/kit_history_test.cpp deploy/kit_database.h server/auth_test_http.h
    LIBS velora_server_lib Qt6::Network)
