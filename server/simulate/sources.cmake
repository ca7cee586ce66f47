# Files of server/simulate, relative to server/.
list(APPEND VELORA_SERVER_SOURCES
)
