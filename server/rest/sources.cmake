# Files of server/rest, relative to server/.
list(APPEND VELORA_SERVER_SOURCES
)
