# Files of src/users, relative to src/.
list(APPEND VELORA_CORE_SOURCES
    users/account_action_dialog.cpp users/account_action_dialog.h
    users/admin_create_user_screen.cpp users/admin_create_user_screen.h
    users/admin_users_list_screen.cpp users/admin_users_list_screen.h
    users/user_admin_calls.cpp users/user_admin_calls.h
    users/user_form_validator.cpp users/user_form_validator.h
    users/users_list_model.cpp users/users_list_model.h
    users/users_messages.cpp users/users_messages.h
)
list(APPEND VELORA_CORE_QML
    users/AccountActionDialog.qml
    users/AdminCreateUserScreen.qml
    users/AdminUsersListScreen.qml
    users/RoleEntry.qml
    users/UserCard.qml
    users/UserMenu.qml
    users/UserMenuItem.qml
)
# The generated QML type registrations include each QML_ELEMENT header by its bare name.
include_directories(${CMAKE_CURRENT_LIST_DIR})
