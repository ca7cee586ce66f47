#pragma once

#include "backend/admin_function_call.h"
#include "notification_type.h"

#include <QString>
#include <optional>

// What the notification form holds, its checks and the body it sends to "/send_notification".
class NotificationForm {
public:
    static inline const QString toAll = QStringLiteral("todos");
    static inline const QString toOne = QStringLiteral("especifico");
    static constexpr int minimumMessageLength = 5;

    // The messages shown under the fields; empty where the field passes.
    struct Check {
        QString messenger;
        QString message;

        bool passed() const { return messenger.isEmpty() && message.isEmpty(); }
        friend bool operator==(const Check &, const Check &) = default;
    };

    QString recipient = toAll;
    // The "id" of the chosen messenger's account.
    std::optional<QString> messengerId;
    QString message;
    QString orderText;
    QString type = NotificationType::info;
    int priority = NotificationPriority::low;

    // Sending to all drops the chosen messenger; going back to one messenger does not bring it back.
    void chooseRecipient(const QString &value);
    bool toOneMessenger() const { return recipient == toOne; }

    // The checks, on the message as typed (blanks count).
    Check check() const;

    // The call to "/send_notification". Its body has every key, in order: "messenger_id" (null
    // for all), "message" (without blanks at its ends), "order_id" (as typed, blanks too; null
    // only when empty), "type", "priority" (a number).
    AdminFunctionCall sendCall() const;

    // After a notification went out: a fresh form for the same kind of recipient.
    void resetKeepingRecipient();
};
