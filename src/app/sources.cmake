# Files of src/app, relative to src/.
list(APPEND VELORA_CORE_SOURCES
    app/app_settings.cpp app/app_settings.h
    app/app_theme.h
    app/auth_service.cpp app/auth_service.h
    app/console_command_line.cpp app/console_command_line.h
    app/console_startup.cpp app/console_startup.h
    app/desktop_notifier.cpp app/desktop_notifier.h
    app/diagnostic_log.cpp app/diagnostic_log.h
    app/dot_ring.cpp app/dot_ring.h
    app/feed_status.cpp app/feed_status.h
    app/home_screen_state.cpp app/home_screen_state.h
    app/home_section.cpp app/home_section.h
    app/login_screen_state.cpp app/login_screen_state.h
    app/login_validator.cpp app/login_validator.h
    app/my_app.cpp app/my_app.h
    app/platform_services.cpp app/platform_services.h
    app/splash_artwork.cpp app/splash_artwork.h
    app/splash_screen_state.cpp app/splash_screen_state.h
    app/startup_problem.cpp app/startup_problem.h
    app/supabase_service.cpp app/supabase_service.h
    app/word_lines.cpp app/word_lines.h
)
list(APPEND VELORA_CORE_QML
    app/Main.qml
    app/BottomNavigationBar.qml
    app/DotRingIndicator.qml
    app/HomeScreen.qml
    app/LiveIndicator.qml
    app/LoginScreen.qml
    app/LogoutDialog.qml
    app/NavigationDestination.qml
    app/NavigationRail.qml
    app/SnackBar.qml
    app/SplashScreen.qml
)

# Fonts and logo live in assets/ at the top of the repository; in the resources they sit at
# qrc:/Velora/assets/…. The splash's logo is the window icon's image scaled down ahead of time to
# the size it is drawn at, for screens of one, two and three device pixels per point (the splash
# picks the file for its screen), so the first frame decodes a small image and scales nothing.
foreach(asset fonts/Poppins-Regular.ttf fonts/Poppins-Medium.ttf fonts/Poppins-SemiBold.ttf
        fonts/Poppins-Bold.ttf fonts/MaterialIcons-Regular.ttf fonts/MaterialIconsOutlined-Regular.woff logo/logo.png
        logo/splash-logo.png logo/splash-logo@2x.png logo/splash-logo@3x.png)
    set_source_files_properties(${CMAKE_SOURCE_DIR}/assets/${asset} PROPERTIES QT_RESOURCE_ALIAS assets/${asset})
    list(APPEND VELORA_CORE_RESOURCES ${CMAKE_SOURCE_DIR}/assets/${asset})
endforeach()

# The generated QML type registrations include each QML_ELEMENT header by its bare name.
include_directories(${CMAKE_CURRENT_LIST_DIR})
