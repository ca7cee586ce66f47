# Tests of tests/ui.
# Not a test: the delivery tracking section's screenshots, run by scripts/deliveries_screenshots
# under Xvfb.
add_executable(deliveries_screenshots ui/deliveries_screenshots.cpp)
target_link_libraries(deliveries_screenshots PRIVATE velora_core velora_coreplugin velora_server_lib Qt6::Test)
target_include_directories(deliveries_screenshots PRIVATE ${CMAKE_SOURCE_DIR}/tests)
# The delivery tracking section's view in a window (offscreen), against a scripted backend.
velora_add_test(deliveries_ui_test SOURCES ui/deliveries_ui_test.cpp support/fake_server.cpp
    LIBS velora_core velora_coreplugin Qt6::HttpServer Qt6::WebSockets)
# The sales dashboard section against velora-server and the fake server.
velora_add_test(dashboard_screen_ui_test SOURCES ui/dashboard_screen_ui_test.cpp support/fake_server.cpp
    LIBS velora_core velora_coreplugin velora_server_lib Qt6::HttpServer Qt6::WebSockets Qt6::Charts)
# The console shell's screens in a real window (offscreen), against an in-process velora-server.
foreach(test shell_home_test shell_login_test)
    velora_add_test(${test} SOURCES ui/${test}.cpp LIBS velora_core velora_coreplugin velora_server_lib)
endforeach()
# Not a test: scripts/screenshots runs it under Xvfb against a seeded velora-server.
add_executable(shell_screenshots ui/shell_screenshots.cpp)
target_link_libraries(shell_screenshots PRIVATE velora_core velora_coreplugin Qt6::Test)
target_include_directories(shell_screenshots PRIVATE ${CMAKE_SOURCE_DIR}/tests)
# Not a test: the dashboard's screenshots, run by scripts/dashboard_screenshots under Xvfb.
add_executable(dashboard_screenshots ui/dashboard_screenshots.cpp)
target_link_libraries(dashboard_screenshots PRIVATE velora_core velora_coreplugin velora_server_lib Qt6::Test)
target_include_directories(dashboard_screenshots PRIVATE ${CMAKE_SOURCE_DIR}/tests)
# The orders section's views in a window (offscreen), against a scripted backend.
velora_add_test(orders_ui_test SOURCES ui/orders_ui_test.cpp support/fake_server.cpp
    LIBS velora_core velora_coreplugin Qt6::HttpServer Qt6::WebSockets)
# Not a test: the orders section's screenshots, run by scripts/orders_screenshots under Xvfb.
add_executable(orders_screenshots ui/orders_screenshots.cpp)
target_link_libraries(orders_screenshots PRIVATE velora_core velora_coreplugin velora_server_lib Qt6::Test)
target_include_directories(orders_screenshots PRIVATE ${CMAKE_SOURCE_DIR}/tests)
# The demo end to end: velora-server's binary with its simulation, the console signed in through
# its login screen.
velora_add_test(demo_walkthrough_test SOURCES ui/demo_walkthrough_test.cpp ui/window_driver.h
    LIBS velora_core velora_coreplugin)
target_compile_definitions(demo_walkthrough_test PRIVATE VELORA_SERVER_BINARY="$<TARGET_FILE:velora-server>")
add_dependencies(demo_walkthrough_test velora-server)
