# Tests of tests/integration.
# The delivery tracking section against velora-server.
velora_add_test(deliveries_backend_test SOURCES integration/deliveries_backend_test.cpp
    integration/deliveries_fixture.h LIBS velora_core velora_server_lib POSTGRES)
velora_add_test(deliveries_faults_test SOURCES integration/deliveries_faults_test.cpp support/fake_server.cpp
    LIBS velora_core velora_server_lib Qt6::HttpServer Qt6::WebSockets)
# The sales dashboard's service: figures against the seeded velora-server, faults from the fake one.
velora_add_test(dashboard_service_test SOURCES integration/dashboard_service_test.cpp
    LIBS velora_core velora_server_lib POSTGRES)
velora_add_test(dashboard_service_faults_test SOURCES integration/dashboard_service_faults_test.cpp
    support/fake_server.cpp LIBS velora_core Qt6::HttpServer Qt6::WebSockets)
# The console shell: sign-in and session against velora-server, faults from the fake server,
# the session's storage, the settings and what reaches the log.
velora_add_test(auth_client_test SOURCES integration/auth_client_test.cpp
    LIBS velora_core velora_server_lib POSTGRES)
velora_add_test(auth_faults_test SOURCES integration/auth_faults_test.cpp support/fake_server.cpp
    LIBS velora_core velora_server_lib Qt6::HttpServer Qt6::WebSockets)
velora_add_test(session_store_test SOURCES integration/session_store_test.cpp LIBS velora_core)
velora_add_test(shell_settings_test SOURCES integration/shell_settings_test.cpp LIBS velora_core)
velora_add_test(shell_snack_queue_test SOURCES integration/shell_snack_queue_test.cpp LIBS velora_core)
velora_add_test(shell_log_test SOURCES integration/shell_log_test.cpp LIBS velora_core velora_server_lib)
# The console as a program: its options, exit codes and log lines.
velora_add_test(shell_cli_test SOURCES integration/shell_cli_test.cpp)
target_compile_definitions(shell_cli_test PRIVATE VELORA_VERSION="${PROJECT_VERSION}")
foreach(test shell_settings_test shell_log_test shell_cli_test)
    target_compile_definitions(${test} PRIVATE VELORA_ADMIN_BINARY="$<TARGET_FILE:velora-admin>")
    add_dependencies(${test} velora-admin)
endforeach()
# The orders section against velora-server, and against a scripted backend for its faults.
velora_add_test(orders_dashboard_test SOURCES integration/orders_dashboard_test.cpp integration/orders_fixture.h
    LIBS velora_core velora_server_lib POSTGRES)
# "Pedidos" and the dashboard taken away as CSV and PDF.
velora_add_test(orders_export_test SOURCES integration/orders_export_test.cpp integration/orders_fixture.h
    support/csv_reader.h LIBS velora_core velora_server_lib POSTGRES)
velora_add_test(dashboard_export_test SOURCES integration/dashboard_export_test.cpp support/csv_reader.h
    LIBS velora_core velora_server_lib POSTGRES)
# The order detail dialog's history, following other clients' changes.
velora_add_test(orders_history_test SOURCES integration/orders_history_test.cpp integration/orders_fixture.h
    LIBS velora_core velora_server_lib Qt6::Network POSTGRES)
velora_add_test(orders_faults_test SOURCES integration/orders_faults_test.cpp integration/orders_fixture.h
    support/fake_server.cpp LIBS velora_core velora_server_lib Qt6::HttpServer Qt6::WebSockets)
velora_add_test(postgrest_client_faults_test SOURCES integration/postgrest_client_faults_test.cpp support/fake_server.cpp LIBS velora_core Qt6::HttpServer Qt6::WebSockets)
velora_add_test(admin_function_call_test SOURCES integration/admin_function_call_test.cpp support/fake_server.cpp LIBS velora_core Qt6::HttpServer Qt6::WebSockets)
velora_add_test(bot_client_test SOURCES integration/bot_client_test.cpp support/fake_server.cpp LIBS velora_core Qt6::HttpServer Qt6::WebSockets)
velora_add_test(realtime_client_faults_test SOURCES integration/realtime_client_faults_test.cpp support/fake_server.cpp LIBS velora_core Qt6::HttpServer Qt6::WebSockets)
velora_add_test(postgrest_client_test SOURCES integration/postgrest_client_test.cpp LIBS velora_core velora_server_lib POSTGRES)
velora_add_test(realtime_client_test SOURCES integration/realtime_client_test.cpp LIBS velora_core velora_server_lib POSTGRES)
# Changing sections leaves the one shown with its change feed.
velora_add_test(section_feeds_test SOURCES integration/section_feeds_test.cpp support/console_fixture.h
    LIBS velora_core velora_server_lib POSTGRES)
# The bot control section against velora-server's bot API, and against a refused port and a
# scripted bot server for its faults and the cadence of its status requests.
velora_add_test(bot_control_test SOURCES integration/bot_control_test.cpp
    LIBS velora_core velora_server_lib POSTGRES)
velora_add_test(bot_control_faults_test SOURCES integration/bot_control_faults_test.cpp support/fake_server.cpp
    LIBS velora_core Qt6::HttpServer Qt6::WebSockets)
# The users section against velora-server, and each failure shape from the scripted backend.
velora_add_test(users_backend_test SOURCES integration/users_backend_test.cpp integration/users_fixture.h
    LIBS velora_core velora_server_lib POSTGRES)
velora_add_test(users_faults_test SOURCES integration/users_faults_test.cpp support/fake_server.cpp
    LIBS velora_core Qt6::HttpServer Qt6::WebSockets)
# The knowledge base against velora-server (service, entry dialog, section state), and against a
# scripted backend for what a well-behaved one never does.
velora_add_test(knowledge_base_service_test SOURCES integration/knowledge_base_service_test.cpp
    LIBS velora_core velora_server_lib POSTGRES)
velora_add_test(knowledge_base_service_faults_test SOURCES integration/knowledge_base_service_faults_test.cpp
    support/fake_server.cpp LIBS velora_core Qt6::HttpServer Qt6::WebSockets)
# The messenger sections against velora-server, the functions reached through a recording relay.
velora_add_test(messengers_backend_test SOURCES integration/messengers_backend_test.cpp support/console_fixture.h
    support/fake_server.cpp LIBS velora_core velora_server_lib Qt6::HttpServer Qt6::WebSockets POSTGRES)
# An outage of velora-server under the orders section: the feed's state in the title bar, and the
# rows written meanwhile listed once it is back.
velora_add_test(live_feed_test SOURCES integration/live_feed_test.cpp integration/orders_fixture.h
    LIBS velora_core velora_server_lib POSTGRES)
# The pending orders the shell follows: the rail's count, notifications through a recording
# notifier, a click that opens the order, the choice kept in the settings.
velora_add_test(pending_orders_test SOURCES integration/pending_orders_test.cpp integration/orders_fixture.h
    LIBS velora_core velora_server_lib POSTGRES)
# The orders search against velora-server: any order by number, name or phone.
velora_add_test(orders_search_test SOURCES integration/orders_search_test.cpp integration/orders_fixture.h
    LIBS velora_core velora_server_lib POSTGRES)
# Every request that changes something leaves once, even when the server closes without a reply.
velora_add_test(unanswered_writes_test SOURCES integration/unanswered_writes_test.cpp support/fake_server.cpp
    LIBS velora_core Qt6::HttpServer Qt6::WebSockets)
# The platform services' registration, on a session bus of the test's own.
velora_add_test(platform_services_test SOURCES integration/platform_services_test.cpp
    support/private_session_bus.h LIBS velora_core Qt6::DBus)
# The saved session with a keyring behind an unanswered prompt (a Secret Service of the test's own).
velora_add_test(keychain_prompt_test SOURCES integration/keychain_prompt_test.cpp
    support/private_session_bus.h support/fake_secret_service.h LIBS velora_core Qt6::DBus)
