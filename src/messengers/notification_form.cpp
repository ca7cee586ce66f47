/*
 * Applies the form's rules and turns its fields into a call. check() reports problems but blocks
 * nothing, and sendCall() does not run it, so the caller has to check first.
 */
#include "notification_form.h"

#include "common/admin_functions.h"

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
    return AdminFunctions::sendNotificationCall(
        toOneMessenger() ? messengerId : std::nullopt, message.trimmed(),
        orderText.isEmpty() ? std::nullopt : std::optional(orderText), type, priority);
}

void NotificationForm::resetKeepingRecipient()
{
    // Copied out first, because the assignment below puts every field back to its default, the
    // recipient included. The chosen messenger is not kept.
    const QString kept = recipient;
    *this = NotificationForm();
    recipient = kept;
}
