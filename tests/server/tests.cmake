# Tests of tests/server.
velora_add_test(bot_api_test SOURCES server/bot_api_test.cpp LIBS velora_server_lib Qt6::Network POSTGRES)
velora_add_test(bot_inbox_test SOURCES server/bot_inbox_test.cpp LIBS velora_server_lib POSTGRES)
velora_add_test(simulate_market_test SOURCES server/simulate_market_test.cpp LIBS velora_server_lib Qt6::Network POSTGRES)
velora_add_test(rest_test SOURCES server/rest_test.cpp server/rest_test_client.h LIBS velora_server_lib Qt6::Network POSTGRES)
velora_add_test(storage_test SOURCES server/storage_test.cpp server/rest_test_client.h LIBS velora_server_lib Qt6::Network POSTGRES)
velora_add_test(realtime_protocol_test SOURCES server/realtime_protocol_test.cpp server/realtime_test_client.h LIBS velora_server_lib Qt6::Network Qt6::WebSockets)
velora_add_test(realtime_delivery_test SOURCES server/realtime_delivery_test.cpp server/realtime_test_client.h LIBS velora_server_lib Qt6::Network Qt6::WebSockets POSTGRES)
