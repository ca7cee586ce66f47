# Files of server/auth, relative to server/.
list(APPEND VELORA_SERVER_SOURCES
)
