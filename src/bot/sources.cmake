# Files of src/bot, relative to src/.
list(APPEND VELORA_CORE_SOURCES
    bot/bot_control_screen.cpp bot/bot_control_screen.h
)
list(APPEND VELORA_CORE_QML
    bot/BotCard.qml
    bot/BotControlScreen.qml
    bot/BotInfoRow.qml
    bot/BotPhoneListCard.qml
    bot/BotSwitchRow.qml
)
# The generated QML type registrations include each QML_ELEMENT header by its bare name.
include_directories(${CMAKE_CURRENT_LIST_DIR})
