# Files of server/realtime, relative to server/.
list(APPEND VELORA_SERVER_SOURCES
    realtime/phoenix_message.h
    realtime/phoenix_message.cpp
    realtime/change_binding.h
    realtime/change_binding.cpp
    realtime/channel_token.h
    realtime/channel_token.cpp
    realtime/realtime_channel.h
    realtime/realtime_channel.cpp
    realtime/realtime_connection.h
    realtime/realtime_connection.cpp
    realtime/realtime_handshake.h
    realtime/realtime_handshake.cpp
    realtime/realtime_quota.h
    realtime/realtime_quota.cpp
    realtime/postgres_change_capture.h
    realtime/postgres_change_capture.cpp
    realtime/realtime_module.h
    realtime/realtime_module.cpp
)
