#include "notification_messages.h"

#include "backend/json_value_text.h"
#include "common/palette.h"
#include "common/result.h"

#include <QJsonObject>

namespace notification_messages {

namespace {

// The failure as the user reads it: a refused call by the reply's "error", anything else (no
// session, no connection, a reply that could not be read) by its own text.
QString failureText(const AdminFunctionOutcome &outcome)
{
    if (outcome.status == 0 || !outcome.body.isObject())
        return outcome.error;
    const QString error = jsonValueText(outcome.body.object().value(QLatin1String("error")), QString());
    return exceptionText(error.isEmpty() ? QStringLiteral("Error desconocido") : error);
}

} // namespace

MessengersLoad afterMessengersLoad(const AdminFunctionOutcome &outcome)
{
    MessengersLoad load;
    if (outcome.quiet())
        return load;
    QString failure = outcome.error;
    if (outcome.ok()) {
        const auto messengers = UserAccount::messengersFromReply(outcome.body.object());
        if (messengers.ok()) {
            load.messengers = messengers.value();
            return load;
        }
        failure = messengers.error();
    }
    load.message = SnackMessage{QStringLiteral("❌ Error al obtener mensajeros: ") + failure, QColor(), 4000};
    return load;
}

SnackMessage afterSend(const AdminFunctionOutcome &outcome, bool toAllMessengers)
{
    if (outcome.ok()) {
        return {toAllMessengers ? QStringLiteral("✅ Notificación enviada a todos los mensajeros")
                                : QStringLiteral("✅ Notificación enviada al mensajero"),
                QColor::fromRgba(palette::green), 2000};
    }
    return {QStringLiteral("❌ Error: ") + failureText(outcome), QColor::fromRgba(palette::red), 3000};
}

} // namespace notification_messages
