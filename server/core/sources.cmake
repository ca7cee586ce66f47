# Files of server/core, relative to server/.
list(APPEND VELORA_SERVER_SOURCES
    core/server_config.h
    core/server_config.cpp
    core/database.h
    core/database.cpp
    core/text_patterns.h
    core/text_patterns.cpp
    core/change_bus.h
    core/change_bus.cpp
    core/jwt.h
    core/jwt.cpp
    core/server_keys.h
    core/server_keys.cpp
    core/http_util.h
    core/http_util.cpp
    core/deferred_reply.h
    core/deferred_reply.cpp
    core/strict_json.h
    core/strict_json.cpp
    core/client_limits.h
    core/client_limits.cpp
    core/guarded_tcp_server.h
    core/guarded_tcp_server.cpp
    core/velora_server.h
    core/velora_server.cpp
)
