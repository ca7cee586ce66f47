# Files of src/backend, relative to src/.
list(APPEND VELORA_CORE_SOURCES
)
list(APPEND VELORA_CORE_QML
)
# Table queries, change feeds, admin functions and the bot server client.
list(APPEND VELORA_CORE_SOURCES
    backend/backend_error.cpp backend/backend_error.h
    backend/content_range.cpp backend/content_range.h
    backend/postgrest_client.cpp backend/postgrest_client.h
    backend/postgrest_query.cpp backend/postgrest_query.h
)
