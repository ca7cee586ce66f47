#pragma once

#include "backend/admin_function_call.h"

#include <QString>

// What the users section says about its administrative calls, judged from how each call ended
// on the wire. Failure texts read as the user sees them after "❌ Error: "; what the transport
// reports (no connection, a reply that is not JSON) keeps the transport's words.
class UsersMessages {
public:
    // The list load: without a session "No hay sesión activa."; a refusal gives the reply's
    // "error" or "Error desconocido"; the time-out is the transport's own words.
    static QString listFailure(const AdminFunctionReply &reply, int timeLimitMs);
    // The account actions: without a session "Sesión no iniciada"; a refusal gives the reply's
    // "error", and a reply without one a failure without a message.
    static QString actionFailure(const AdminFunctionReply &reply);
    // The creation: 401 and 403 have their own words; any other refusal the reply's "error", or
    // one naming the status; the time-out "Tiempo de espera agotado".
    static QString createFailure(const AdminFunctionReply &reply);

    // Successes.
    static QString deleted();
    // The state the account was switched to.
    static QString statusChanged(bool disabled);
    static QString passwordChanged();
    static QString roleChanged(const QString &role);
    static QString created(const QString &role);

    static QString passwordTooShort();
    // What a red snack message shows for a failure.
    static QString failureSnack(const QString &failure);
    // A reply of a shape the section cannot read.
    static QString unexpectedReply();
};
