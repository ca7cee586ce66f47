# Files of server/bot, relative to server/.
list(APPEND VELORA_SERVER_SOURCES
)
