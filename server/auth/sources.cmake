# Files of server/auth, relative to server/.
list(APPEND VELORA_SERVER_SOURCES
    auth/password_hasher.h
    auth/password_hasher.cpp
    auth/account_store.h
    auth/account_store.cpp
    auth/session_store.h
    auth/session_store.cpp
    auth/bearer_authenticator.h
    auth/bearer_authenticator.cpp
    auth/live_sessions.h
    auth/live_sessions.cpp
    auth/auth_error_reply.h
    auth/auth_error_reply.cpp
    auth/sign_in_throttle.h
    auth/sign_in_throttle.cpp
    auth/auth_module.h
    auth/auth_module.cpp
    auth/auth_admin_module.h
    auth/auth_admin_module.cpp
)
