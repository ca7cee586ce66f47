# Files of src/backend, relative to src/.
list(APPEND VELORA_CORE_SOURCES
    backend/session_store.h
    backend/session_store_file.h
    backend/session_store_file.cpp
    backend/session_store_keychain.h
    backend/session_store_keychain.cpp
    backend/supabase_client.h
    backend/supabase_client.cpp
)
list(APPEND VELORA_CORE_QML
)
# Table queries, change feeds, admin functions and the bot server client.
list(APPEND VELORA_CORE_SOURCES
    backend/admin_function_call.cpp backend/admin_function_call.h
    backend/backend_error.cpp backend/backend_error.h
    backend/bot_records.cpp backend/bot_records.h
    backend/bot_server_client.cpp backend/bot_server_client.h
    backend/content_range.cpp backend/content_range.h
    backend/json_value_text.cpp backend/json_value_text.h
    backend/postgrest_client.cpp backend/postgrest_client.h
    backend/postgrest_query.cpp backend/postgrest_query.h
    backend/realtime_channel.cpp backend/realtime_channel.h
    backend/realtime_client.cpp backend/realtime_client.h
    backend/send_request.cpp backend/send_request.h
)
