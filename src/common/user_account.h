#pragma once

#include "messenger_entry.h"
#include "result.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <utility>

// One element of "users" in the reply of "/list_users", read by name with its fall-backs. The
// profile ("name", "role", "is_disabled") sits in "user_metadata"; an account without one reads
// as having an empty profile.
class UserAccount {
    Q_GADGET
    QML_VALUE_TYPE(userAccount)
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString email READ email CONSTANT)
    Q_PROPERTY(QString phone READ phone CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString role READ role CONSTANT)
    Q_PROPERTY(bool isDisabled READ isDisabled CONSTANT)
    Q_PROPERTY(bool isAdmin READ isAdmin CONSTANT)
    Q_PROPERTY(QString roleIcon READ roleIcon CONSTANT)
    Q_PROPERTY(QColor roleColor READ roleColor CONSTANT)

public:
    UserAccount() = default;
    explicit UserAccount(QJsonObject account)
        : m_account(std::move(account))
    {
    }

    // Every account of a reply's "users", in reply order; none when the reply has no "users".
    static Result<QList<UserAccount>> listFromReply(const QJsonObject &reply);
    // The accounts of a reply's "users" that pass the messenger rule, in reply order. Fails when
    // the reply has no "users" list, or when an account with the messenger role carries an
    // "is_disabled" that is neither true nor false.
    static Result<QList<UserAccount>> messengersFromReply(const QJsonObject &reply);

    QString id() const;
    // "N/A" when missing.
    QString email() const;
    QString phone() const;
    // "Sin nombre" when missing.
    QString name() const;
    // The role as shown: "sin rol" when missing.
    QString role() const;
    // True only when "is_disabled" is true.
    bool isDisabled() const;
    bool isAdmin() const;
    QString roleIcon() const;
    QColor roleColor() const;

    // The role is exactly "Mensajero" and the account is not switched off.
    bool isMessenger() const;
    MessengerEntry messengerEntry() const;

    const QJsonObject &json() const { return m_account; }

private:
    QJsonObject metadata() const;

    QJsonObject m_account;
};
