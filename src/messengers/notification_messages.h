#pragma once

#include "backend/admin_function_call.h"
#include "common/user_account.h"

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

// A snack message as the notifications section raises it.
struct SnackMessage {
    QString text;
    QColor background; // invalid: the snack queue's own colour
    int durationMs = 4000;

    friend bool operator==(const SnackMessage &, const SnackMessage &) = default;
};

// What the notifications section makes of its two calls, judged from what the wire said: which
// messengers it offers after "/list_users", and what it tells the user after "/send_notification".
namespace notification_messages {

struct MessengersLoad {
    QList<UserAccount> messengers;
    std::optional<SnackMessage> message;
};

// A reply of 200 gives the accounts that pass the messenger rule, in reply order; any other
// status gives none and says nothing; a failure (no session, no connection, a reply that is not
// JSON or has no "users") gives none and says why, in the default colour.
MessengersLoad afterMessengersLoad(const AdminFunctionReply &reply);

// Green for 2 s on a 200 ("…a todos los mensajeros" or "…al mensajero"); otherwise red for 3 s:
// "❌ Error: " and the failure, which for a refused call is the reply's "error", or
// "Error desconocido" when it has none.
SnackMessage afterSend(const AdminFunctionReply &reply, bool toAllMessengers);

} // namespace notification_messages
