#include "notification_messages.h"

#include "common/result.h"

#include <QJsonObject>

namespace notification_messages {

QString failureText(const AdminFunctionReply &reply)
{
    switch (reply.kind) {
    case AdminFunctionReply::Kind::NoSession:
        return exceptionText(QStringLiteral("Sesión no iniciada"));
    case AdminFunctionReply::Kind::Refused: {
        const QString error = reply.errorField();
        return exceptionText(error.isEmpty() ? QStringLiteral("Error desconocido") : error);
    }
    case AdminFunctionReply::Kind::Success:
    case AdminFunctionReply::Kind::TimedOut:
    case AdminFunctionReply::Kind::Failed:
        break;
    }
    return reply.error;
}

MessengersLoad afterMessengersLoad(const AdminFunctionReply &reply)
{
    MessengersLoad load;
    if (reply.kind == AdminFunctionReply::Kind::Refused)
        return load;
    QString failure;
    if (reply.ok()) {
        const auto messengers = UserAccount::messengersFromReply(reply.body.object());
        if (messengers.ok()) {
            load.messengers = messengers.value();
            return load;
        }
        failure = messengers.error();
    } else {
        failure = failureText(reply);
    }
    load.message =
        SnackMessage::of(SnackMessage::Notice, QStringLiteral("❌ Error al obtener mensajeros: ") + failure);
    return load;
}

SnackMessage afterSend(const AdminFunctionReply &reply, bool toAllMessengers)
{
    if (reply.ok()) {
        return SnackMessage::of(SnackMessage::Success,
                                toAllMessengers
                                    ? QStringLiteral("✅ Notificación enviada a todos los mensajeros")
                                    : QStringLiteral("✅ Notificación enviada al mensajero"),
                                SnackMessage::Brief);
    }
    return SnackMessage::of(SnackMessage::Error, QStringLiteral("❌ Error: ") + failureText(reply),
                            SnackMessage::Short);
}

} // namespace notification_messages
