#pragma once

#include "functions/function_call.h"

namespace vserver {

// The admin functions that reach messengers: notifications and order assignment. Their writes
// go through TableStore, so the change feeds see them.
class MessengerFunctions {
public:
    static QHttpServerResponse sendNotification(FunctionCall &call);
    static QHttpServerResponse assignOrderToMessenger(FunctionCall &call);
};

} // namespace vserver
