# Files of server/rest, relative to server/.
list(APPEND VELORA_SERVER_SOURCES
    rest/rest_query_parser.h
    rest/rest_query_parser.cpp
    rest/rest_preferences.h
    rest/rest_preferences.cpp
    rest/rest_module.h
    rest/rest_module.cpp
)
