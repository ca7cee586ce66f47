# Files of server/storage, relative to server/.
list(APPEND VELORA_SERVER_SOURCES
    storage/table_catalog.h
    storage/table_catalog.cpp
    storage/row_rules.h
    storage/row_rules.cpp
    storage/table_schema.h
    storage/table_schema.cpp
    storage/storage_module.h
    storage/storage_module.cpp
    storage/store_error.h
    storage/store_error.cpp
    storage/timestamp_text.h
    storage/timestamp_text.cpp
    storage/json_text.h
    storage/json_text.cpp
    storage/value_codec.h
    storage/value_codec.cpp
    storage/table_query.h
    storage/stored_rows.h
    storage/stored_rows.cpp
    storage/sqlite_rows.h
    storage/sqlite_rows.cpp
    storage/statement_cache.h
    storage/statement_cache.cpp
    storage/table_store.h
    storage/table_store.cpp
)
