/*
 * Reads accounts out of a user-list reply and answers questions about one account from its stored
 * JSON. Both list readers go through accountsOf(), which checks the shape and wraps the objects;
 * messengersFromReply() then filters them. Wrapping checks no fields, so a missing or wrongly
 * typed one shows up as a fall-back when its getter runs.
 */
#include "user_account.h"

#include "record_fields.h"
#include "user_role.h"

#include <QJsonArray>

namespace {

const QLatin1String usersKey("users");
const QLatin1String disabledKey("is_disabled");

// The elements of "users"; a failure when it is no list of objects.
Result<QList<UserAccount>> accountsOf(const QJsonValue &users)
{
    if (!users.isArray())
        return Result<QList<UserAccount>>::failure(
            QStringLiteral("Respuesta inesperada: \"users\" no es una lista"));
    QList<UserAccount> accounts;
    for (const QJsonValue &account : users.toArray()) {
        // One bad element fails the whole list, so a caller does not get a partly read one.
        if (!account.isObject())
            return Result<QList<UserAccount>>::failure(
                QStringLiteral("Respuesta inesperada: un elemento de \"users\" no es una cuenta"));
        accounts.append(UserAccount(account.toObject()));
    }
    return Result<QList<UserAccount>>::success(accounts);
}

} // namespace

Result<QList<UserAccount>> UserAccount::listFromReply(const QJsonObject &reply)
{
    const QJsonValue users = reply.value(usersKey);
    // A null "users" counts as absent too and gives an empty list here, while
    // messengersFromReply() fails on the same reply.
    if (recordfields::isAbsent(users))
        return Result<QList<UserAccount>>::success({});
    return accountsOf(users);
}

Result<QList<UserAccount>> UserAccount::messengersFromReply(const QJsonObject &reply)
{
    const QJsonValue users = reply.value(usersKey);
    if (recordfields::isAbsent(users))
        return Result<QList<UserAccount>>::failure(QStringLiteral("Respuesta inesperada: falta \"users\""));
    auto accounts = accountsOf(users);
    if (!accounts.ok())
        return accounts;

    QList<UserAccount> messengers;
    for (const UserAccount &account : accounts.value()) {
        // The role is tested first, so a malformed "is_disabled" on a seller's account does not
        // fail the list.
        if (account.role() != UserRole::messenger)
            continue;
        // Checked before isMessenger(), because isDisabled() reads a non-boolean such as the text
        // "true" as false and the account would count as enabled. An absent value is accepted and
        // means enabled.
        const QJsonValue disabled = account.metadata().value(disabledKey);
        if (!recordfields::isAbsent(disabled) && !disabled.isBool())
            return Result<QList<UserAccount>>::failure(
                QStringLiteral("Respuesta inesperada: \"is_disabled\" no es true ni false"));
        if (account.isMessenger())
            messengers.append(account);
    }
    return Result<QList<UserAccount>>::success(messengers);
}

QString UserAccount::id() const
{
    return recordfields::textOr(m_account.value(QLatin1String("id")), QString());
}

QString UserAccount::email() const
{
    return recordfields::textOr(m_account.value(QLatin1String("email")), QStringLiteral("N/A"));
}

QString UserAccount::phone() const
{
    return recordfields::textOr(m_account.value(QLatin1String("phone")), QStringLiteral("N/A"));
}

QString UserAccount::name() const
{
    return recordfields::textOr(metadata().value(QLatin1String("name")), QStringLiteral("Sin nombre"));
}

QString UserAccount::role() const
{
    return recordfields::textOr(metadata().value(QLatin1String("role")), QStringLiteral("sin rol"));
}

bool UserAccount::isDisabled() const
{
    return metadata().value(disabledKey).toBool(false);
}

bool UserAccount::isAdmin() const
{
    // The fall-back "sin rol" equals none of the role constants, so an account without a role is
    // neither admin nor messenger.
    return role() == UserRole::admin;
}

QString UserAccount::roleIcon() const
{
    return UserRole::icon(role());
}

QColor UserAccount::roleColor() const
{
    return UserRole::color(role());
}

bool UserAccount::isMessenger() const
{
    return role() == UserRole::messenger && !isDisabled();
}

MessengerEntry UserAccount::messengerEntry() const
{
    return MessengerEntry{name(), id()};
}

QJsonObject UserAccount::metadata() const
{
    // toObject() gives an empty object when the value is missing or no object, which lets the
    // getters read from it unchecked.
    return m_account.value(QLatin1String("user_metadata")).toObject();
}
