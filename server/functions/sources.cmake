# Files of server/functions, relative to server/.
list(APPEND VELORA_SERVER_SOURCES
)
