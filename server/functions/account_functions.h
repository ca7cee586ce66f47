#pragma once

#include "functions/function_call.h"

namespace vserver {

// The admin functions that manage staff and messenger accounts.
class AccountFunctions {
public:
    static QHttpServerResponse createUser(FunctionCall &call);
    static QHttpServerResponse listUsers(FunctionCall &call);
    static QHttpServerResponse deleteUser(FunctionCall &call);
    static QHttpServerResponse toggleUserStatus(FunctionCall &call);
    static QHttpServerResponse updateUserPassword(FunctionCall &call);
    static QHttpServerResponse updateUserRole(FunctionCall &call);

    // An account as the list and the create reply show it.
    static QJsonObject accountJson(const Account &account);
};

} // namespace vserver
