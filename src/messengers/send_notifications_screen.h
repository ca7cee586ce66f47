#pragma once

#include "backend/admin_function_call.h"
#include "common/section_state.h"
#include "common/user_account.h"
#include "notification_form.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The state of the notifications section: the active messengers (loaded once, on opening), the
// form, its checks and the send. Both calls take this object as context: once the section
// closes, a late reply changes nothing and says nothing.
class SendNotificationsScreenState : public SectionState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loadingMessengers READ loadingMessengers NOTIFY loadingMessengersChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    // The drop-down list's entries: each messenger's name, in reply order.
    Q_PROPERTY(QStringList messengerNames READ messengerNames NOTIFY messengersChanged)
    // "todos" or "especifico".
    Q_PROPERTY(QString recipient READ recipient NOTIFY formChanged)
    // The chosen messenger's place in messengerNames; -1 for none.
    Q_PROPERTY(int chosenMessengerIndex READ chosenMessengerIndex NOTIFY formChanged)
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY formChanged)
    Q_PROPERTY(QString orderText READ orderText WRITE setOrderText NOTIFY formChanged)
    Q_PROPERTY(QString type READ type NOTIFY formChanged)
    // The present type's place in `types`.
    Q_PROPERTY(int typeIndex READ typeIndex NOTIFY formChanged)
    // The five types in order, each {value, label, icon, color}.
    Q_PROPERTY(QVariantList types READ types CONSTANT)
    Q_PROPERTY(int priority READ priority NOTIFY formChanged)
    // The three priorities in order, each {value, label}.
    Q_PROPERTY(QVariantList priorities READ priorities CONSTANT)
    // The messages under the fields, from the last press of the button; empty where it passed.
    Q_PROPERTY(QString messengerError READ messengerError NOTIFY checkChanged)
    Q_PROPERTY(QString messageError READ messageError NOTIFY checkChanged)

public:
    explicit SendNotificationsScreenState(QObject *parent = nullptr);

    bool loadingMessengers() const { return m_loadingMessengers; }
    // The section reads nothing but its messengers.
    bool loading() const override { return m_loadingMessengers; }
    bool sending() const { return m_sending; }
    QStringList messengerNames() const;
    const QList<UserAccount> &messengers() const { return m_messengers; }
    QString recipient() const { return m_form.recipient; }
    int chosenMessengerIndex() const;
    QString message() const { return m_form.message; }
    QString orderText() const { return m_form.orderText; }
    QString type() const { return m_form.type; }
    int typeIndex() const;
    static QVariantList types();
    int priority() const { return m_form.priority; }
    static QVariantList priorities();
    QString messengerError() const { return m_check.messenger; }
    QString messageError() const { return m_check.message; }
    const NotificationForm &form() const { return m_form; }

    void setMessage(const QString &text);
    void setOrderText(const QString &text);
    Q_INVOKABLE void chooseRecipient(const QString &value);
    Q_INVOKABLE void chooseMessenger(int index);
    Q_INVOKABLE void chooseType(const QString &value);
    Q_INVOKABLE void choosePriority(int value);

    // Loads the active messengers; run once, on opening.
    Q_INVOKABLE void fetchMessengers();
    // Checks the form and, when it passes, sends the notification.
    Q_INVOKABLE void sendNotification();

    // "/list_users" as the section asks it for the messengers.
    static AdminFunctionCall messengersCall();

    // What the two calls came back with.
    void applyMessengers(const AdminFunctionReply &reply);
    void applySent(const AdminFunctionReply &reply, bool toAllMessengers);

    // Opening: the messengers' load.
    void open() override;

signals:
    void loadingMessengersChanged();
    void sendingChanged();
    void messengersChanged();
    void formChanged();
    void checkChanged();

private:
    void setLoadingMessengers(bool loading);
    void setSending(bool sending);
    void setCheck(const NotificationForm::Check &check);

    NotificationForm m_form;
    NotificationForm::Check m_check;
    QList<UserAccount> m_messengers;
    bool m_loadingMessengers = false;
    bool m_sending = false;
    bool m_opened = false;
};
