# Tests of tests/server.
velora_add_test(bot_api_test SOURCES server/bot_api_test.cpp LIBS velora_server_lib Qt6::Network POSTGRES)
