# Files of server/realtime, relative to server/.
list(APPEND VELORA_SERVER_SOURCES
)
