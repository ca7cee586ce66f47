# Tests of tests/integration.
velora_add_test(postgrest_client_faults_test SOURCES integration/postgrest_client_faults_test.cpp support/fake_server.cpp LIBS velora_core Qt6::HttpServer Qt6::WebSockets)
velora_add_test(admin_function_call_test SOURCES integration/admin_function_call_test.cpp support/fake_server.cpp LIBS velora_core Qt6::HttpServer Qt6::WebSockets)
