#pragma once

#include "backend/admin_function_call.h"
#include "common/snack_queue.h"
#include "common/user_account.h"

#include <QList>
#include <QString>
#include <optional>

// What the notifications section makes of its two calls, judged from what the wire said: which
// messengers it offers after "/list_users", and what it tells the user after "/send_notification".
namespace notification_messages {

struct MessengersLoad {
    QList<UserAccount> messengers;
    std::optional<SnackMessage> message;
};

// The failure of either call as the user reads it after "Error: ": the console's own failures (no
// session, a refusal: the reply's "error" or "Error desconocido") as exceptions, the others (no
// connection, a reply that could not be read) as the failing part describes them.
QString failureText(const AdminFunctionReply &reply);

// A reply of 200 gives the accounts that pass the messenger rule, in reply order; any other
// status gives none and says nothing; a failure (no session, no connection, a reply that is not
// JSON or has no "users") gives none and says why, in a notice.
MessengersLoad afterMessengersLoad(const AdminFunctionReply &reply);

// A brief success on a 200 ("…a todos los mensajeros" or "…al mensajero"); otherwise a short
// error: "❌ Error: " and the failure, which for a refused call is the reply's "error", or
// "Error desconocido" when it has none.
SnackMessage afterSend(const AdminFunctionReply &reply, bool toAllMessengers);

} // namespace notification_messages
