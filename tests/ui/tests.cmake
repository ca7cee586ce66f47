# Tests of tests/ui.
# The delivery tracking section's view in a window (offscreen), against a scripted backend.
velora_add_test(deliveries_ui_test SOURCES ui/deliveries_ui_test.cpp support/fake_server.cpp
    LIBS velora_core velora_coreplugin Qt6::QuickTest Qt6::HttpServer Qt6::WebSockets)
# The sales dashboard section against velora-server and the fake server.
velora_add_test(dashboard_screen_ui_test SOURCES ui/dashboard_screen_ui_test.cpp support/fake_server.cpp
    LIBS velora_core velora_coreplugin velora_server_lib Qt6::QuickTest Qt6::HttpServer Qt6::WebSockets Qt6::Charts)
# The console shell's screens in a real window (offscreen), against an in-process velora-server.
foreach(test shell_home_test shell_login_test)
    velora_add_test(${test} SOURCES ui/${test}.cpp LIBS velora_core velora_coreplugin velora_server_lib Qt6::QuickTest)
endforeach()
# Not tests: the screenshot drivers, one per ui/<name>_screenshots.cpp, which scripts/screenshots
# finds and runs under Xvfb. A section adds its driver by adding the file. Each may also use the
# scripted backend, for states a well-behaved server never shows (a load that takes its time).
file(GLOB screenshot_drivers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/ui/*_screenshots.cpp)
foreach(driver ${screenshot_drivers})
    get_filename_component(name ${driver} NAME_WE)
    add_executable(${name} ${driver} ${CMAKE_CURRENT_SOURCE_DIR}/support/fake_server.cpp)
    target_link_libraries(${name} PRIVATE velora_core velora_coreplugin velora_server_lib Qt6::Test
        Qt6::QuickTest Qt6::HttpServer Qt6::WebSockets)
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
endforeach()
# The orders section's views in a window (offscreen), against a scripted backend.
velora_add_test(orders_ui_test SOURCES ui/orders_ui_test.cpp support/fake_server.cpp
    LIBS velora_core velora_coreplugin Qt6::QuickTest Qt6::HttpServer Qt6::WebSockets)
# The demo end to end: velora-server's binary with its simulation, the console signed in through
# its login screen.
velora_add_test(demo_walkthrough_test SOURCES ui/demo_walkthrough_test.cpp ui/window_driver.h
    LIBS velora_core velora_coreplugin Qt6::QuickTest)
target_compile_definitions(demo_walkthrough_test PRIVATE VELORA_SERVER_BINARY="$<TARGET_FILE:velora-server>")
add_dependencies(demo_walkthrough_test velora-server)
# The bot control section's view in a window (offscreen), against a scripted bot server.
velora_add_test(bot_control_ui_test SOURCES ui/bot_control_ui_test.cpp support/fake_server.cpp
    LIBS velora_core velora_coreplugin Qt6::QuickTest Qt6::HttpServer Qt6::WebSockets)
# The users section's views in a window (offscreen), against a scripted backend.
velora_add_test(users_ui_test SOURCES ui/users_ui_test.cpp support/fake_server.cpp
    LIBS velora_core velora_coreplugin Qt6::QuickTest Qt6::HttpServer Qt6::WebSockets)
# The one way a page scrolls the control that takes the keyboard focus into view.
velora_add_test(scrolling_test SOURCES ui/scrolling_test.cpp LIBS velora_core velora_coreplugin Qt6::QuickTest)
# The knowledge base section's view in a window (offscreen), against velora-server.
velora_add_test(knowledge_base_ui_test SOURCES ui/knowledge_base_ui_test.cpp
    LIBS velora_core velora_coreplugin velora_server_lib Qt6::QuickTest)
# The home shell while a section still reads, against a scripted backend that holds its replies.
velora_add_test(shell_loading_test SOURCES ui/shell_loading_test.cpp support/fake_server.cpp
    LIBS velora_core velora_coreplugin Qt6::HttpServer Qt6::WebSockets)
# The messenger sections' views in a window (offscreen), against a scripted backend.
velora_add_test(messengers_ui_test SOURCES ui/messengers_ui_test.cpp support/fake_server.cpp
    LIBS velora_core velora_coreplugin Qt6::QuickTest Qt6::HttpServer Qt6::WebSockets)
# What assistive tools read and do over the accessibility bus: velora-admin under Xvfb, with
# at-spi2-core's bus on a D-Bus session of the test's own, against velora-server's demo.
velora_add_test(accessibility_bus_test SOURCES ui/accessibility_bus_test.cpp support/atspi_client.cpp
    LIBS velora_server_lib Qt6::DBus POSTGRES)
target_compile_definitions(accessibility_bus_test PRIVATE VELORA_SERVER_BINARY="$<TARGET_FILE:velora-server>"
    VELORA_ADMIN_BINARY="$<TARGET_FILE:velora-admin>")
add_dependencies(accessibility_bus_test velora-server velora-admin)
# A list body's rows as a screen reader finds them: shown only where drawn.
velora_add_test(list_accessibility_test SOURCES ui/list_accessibility_test.cpp LIBS velora_core velora_coreplugin Qt6::Quick)
