# Files of server/storage, relative to server/.
list(APPEND VELORA_SERVER_SOURCES
)
