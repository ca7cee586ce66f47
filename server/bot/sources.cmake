# Files of server/bot, relative to server/.
list(APPEND VELORA_SERVER_SOURCES
    bot/bot_settings.h
    bot/bot_settings.cpp
    bot/bot_store.h
    bot/bot_store.cpp
    bot/bot_inbox.h
    bot/bot_inbox.cpp
    bot/bot_api_module.h
    bot/bot_api_module.cpp
)
