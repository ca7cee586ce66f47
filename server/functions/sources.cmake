# Files of server/functions, relative to server/.
list(APPEND VELORA_SERVER_SOURCES
    functions/function_call.h
    functions/function_call.cpp
    functions/account_functions.h
    functions/account_functions.cpp
    functions/messenger_functions.h
    functions/messenger_functions.cpp
    functions/admin_functions_module.h
    functions/admin_functions_module.cpp
)
