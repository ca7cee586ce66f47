#include "notification_form.h"

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

Json text(const QString &value)
{
    return value.toStdString();
}

Json textOrNull(const std::optional<QString> &value)
{
    return value ? text(*value) : Json(nullptr);
}

} // namespace

void NotificationForm::chooseRecipient(const QString &value)
{
    if (value != toAll && value != toOne)
        return;
    recipient = value;
    if (value == toAll)
        messengerId.reset();
}

NotificationForm::Check NotificationForm::check() const
{
    Check result;
    if (toOneMessenger() && !messengerId)
        result.messenger = QStringLiteral("Selecciona un mensajero");
    if (message.isEmpty())
        result.message = QStringLiteral("El mensaje es requerido");
    else if (message.size() < minimumMessageLength)
        result.message = QStringLiteral("Mínimo 5 caracteres");
    return result;
}

AdminFunctionCall NotificationForm::sendCall() const
{
    AdminFunctionCall call;
    call.path = QStringLiteral("/send_notification");
    call.body = Json{{"messenger_id", textOrNull(toOneMessenger() ? messengerId : std::nullopt)},
                     {"message", text(message.trimmed())},
                     {"order_id", textOrNull(orderText.isEmpty() ? std::nullopt : std::optional(orderText))},
                     {"type", text(type)},
                     {"priority", priority}};
    call.logShortStatus = true;
    return call;
}

void NotificationForm::resetKeepingRecipient()
{
    // Copied out first, because the assignment below puts every field back to its default, the
    // recipient included. The chosen messenger is not kept.
    const QString kept = recipient;
    *this = NotificationForm();
    recipient = kept;
}
