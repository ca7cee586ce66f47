#include "send_notifications_screen.h"

#include "common/admin_functions.h"
#include "common/snack_queue.h"
#include "notification_messages.h"

#include <QVariantMap>

SendNotificationsScreenState::SendNotificationsScreenState(QObject *parent)
    : SectionState(Refresh::None, parent)
{
}

void SendNotificationsScreenState::open()
{
    if (m_opened)
        return;
    m_opened = true;
    fetchMessengers();
}

QStringList SendNotificationsScreenState::messengerNames() const
{
    QStringList names;
    names.reserve(m_messengers.size());
    for (const UserAccount &messenger : m_messengers)
        names.append(messenger.messengerEntry().name);
    return names;
}

// The form keeps the messenger's id, not the place, so the choice survives a reload in another
// order: if the account moves from place 4 to place 1, this gives 1.
int SendNotificationsScreenState::chosenMessengerIndex() const
{
    if (!m_form.messengerId)
        return -1;
    for (int i = 0; i < m_messengers.size(); ++i) {
        if (m_messengers.at(i).id() == *m_form.messengerId)
            return i;
    }
    return -1;
}

int SendNotificationsScreenState::typeIndex() const
{
    // types() is built from the same values() list, so this place fits its entries too.
    return int(NotificationType::values().indexOf(m_form.type));
}

QVariantList SendNotificationsScreenState::types()
{
    QVariantList list;
    for (const QString &value : NotificationType::values()) {
        list.append(QVariantMap{{QStringLiteral("value"), value},
                                {QStringLiteral("label"), NotificationType::label(value)},
                                {QStringLiteral("icon"), NotificationType::icon(value)},
                                {QStringLiteral("color"), NotificationType::color(value)}});
    }
    return list;
}

QVariantList SendNotificationsScreenState::priorities()
{
    QVariantList list;
    // Both ends are included: low 1 and high 3 give the entries 1, 2 and 3.
    for (int value = NotificationPriority::low; value <= NotificationPriority::high; ++value) {
        list.append(QVariantMap{{QStringLiteral("value"), value},
                                {QStringLiteral("label"), NotificationPriority::label(value)}});
    }
    return list;
}

void SendNotificationsScreenState::setMessage(const QString &text)
{
    // Without this test, a text field that writes back what it reads would set off formChanged()
    // again and again.
    if (text == m_form.message)
        return;
    m_form.message = text;
    emit formChanged();
}

void SendNotificationsScreenState::setOrderText(const QString &text)
{
    if (text == m_form.orderText)
        return;
    m_form.orderText = text;
    emit formChanged();
}

void SendNotificationsScreenState::chooseRecipient(const QString &value)
{
    m_form.chooseRecipient(value);
    emit formChanged();
}

void SendNotificationsScreenState::chooseMessenger(int index)
{
    // An index of -1, as a list with nothing chosen gives, leaves the earlier choice as it is.
    if (index < 0 || index >= m_messengers.size())
        return;
    m_form.messengerId = m_messengers.at(index).id();
    emit formChanged();
}

void SendNotificationsScreenState::chooseType(const QString &value)
{
    if (!NotificationType::values().contains(value))
        return;
    m_form.type = value;
    emit formChanged();
}

void SendNotificationsScreenState::choosePriority(int value)
{
    if (value < NotificationPriority::low || value > NotificationPriority::high)
        return;
    m_form.priority = value;
    emit formChanged();
}

void SendNotificationsScreenState::setLoadingMessengers(bool loading)
{
    if (m_loadingMessengers == loading)
        return;
    m_loadingMessengers = loading;
    emit loadingMessengersChanged();
    emit loadingChanged();
}

void SendNotificationsScreenState::setSending(bool sending)
{
    if (m_sending == sending)
        return;
    m_sending = sending;
    emit sendingChanged();
}

void SendNotificationsScreenState::setCheck(const NotificationForm::Check &check)
{
    if (check == m_check)
        return;
    m_check = check;
    emit checkChanged();
}

void SendNotificationsScreenState::fetchMessengers()
{
    if (!context() || !context()->client())
        return;
    setLoadingMessengers(true);
    messengersCall().run(*context()->client(), context()->functionsBaseUrl(), this,
                         [this](const AdminFunctionReply &reply) { applyMessengers(reply); });
}

AdminFunctionCall SendNotificationsScreenState::messengersCall()
{
    // No time limit; the accounts are read from a success only.
    AdminFunctionCall call = AdminFunctions::listUsersCall();
    call.decode = AdminFunctionCall::Decode::OnSuccess;
    return call;
}

void SendNotificationsScreenState::applyMessengers(const AdminFunctionReply &reply)
{
    const notification_messages::MessengersLoad load = notification_messages::afterMessengersLoad(reply);
    m_messengers = load.messengers;
    emit messengersChanged();
    // A messenger chosen by id keeps its place only if it is still offered.
    emit formChanged();
    if (load.message)
        context()->messages().show(*load.message);
    setLoadingMessengers(false);
}

void SendNotificationsScreenState::sendNotification()
{
    if (m_sending)
        return;
    setCheck(m_form.check());
    if (!m_check.passed())
        return;
    // The field's check already says so; this guards a form whose messenger field is not shown.
    if (m_form.toOneMessenger() && !m_form.messengerId) {
        context()->messages().show(SnackMessage::Error, QStringLiteral("❌ Selecciona un mensajero"));
        return;
    }
    if (!context() || !context()->client())
        return;
    setSending(true);
    const bool toAll = !m_form.toOneMessenger();
    m_form.sendCall().run(*context()->client(), context()->functionsBaseUrl(), this,
                          [this, toAll](const AdminFunctionReply &reply) { applySent(reply, toAll); });
}

void SendNotificationsScreenState::applySent(const AdminFunctionReply &reply, bool toAllMessengers)
{
    context()->messages().show(notification_messages::afterSend(reply, toAllMessengers));
    if (reply.ok()) {
        m_form.resetKeepingRecipient();
        emit formChanged();
        setCheck({});
    }
    setSending(false);
}
