# Files of server/seed, relative to server/.
list(APPEND VELORA_SERVER_SOURCES
)
