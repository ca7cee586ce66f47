#pragma once

#include "core/database.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace vserver {

// One sign-in account (auth_users).
struct Account {
    QString id;              // a UUID
    QString email;           // lower case; empty for an account that signs in by phone
    QString phone;           // as given; empty for an e-mail account
    QString passwordHash;    // PasswordHasher text, never the password
    QJsonObject appMetadata; // set by the server only: provider, providers, role
    QJsonObject userMetadata;
    QDateTime createdAt;
    QDateTime updatedAt;
    QDateTime lastSignInAt; // invalid until the first sign-in

    bool isDisabled() const { return userMetadata.value(QLatin1String("is_disabled")).toBool(false); }
    // What the account may do (RoleRights). Rights come from app_metadata, which only the server
    // writes; user_metadata is the user's own, and its copy of the role is for the console to show.
    QString role() const { return appMetadata.value(QLatin1String("role")).toString(); }
    bool isAdmin() const { return role() == QLatin1String("admin"); }
};

struct NewAccount {
    QString id; // a UUID; made up when empty (the demo seed gives its own for repeatable data)
    QString email;
    QString phone;
    QString password;
    QJsonObject userMetadata;
    QJsonObject appMetadata;
};

// The accounts of the auth server: used by the sign-in routes, the admin functions and the seed.
class AccountStore {
public:
    static constexpr int kMinPasswordLength = 6;

    enum class Status { Ok, Invalid, NotFound, Conflict, Failed };
    struct Outcome {
        Status status = Status::Ok;
        QString message;
        bool ok() const { return status == Status::Ok; }
    };

    explicit AccountStore(Database &db)
        : m_db(db)
    {
    }

    // auth_users, auth_sessions and auth_refresh_tokens, when missing; and the roles of earlier
    // accounts moved where rights are read (moveRolesToAppMetadata).
    static bool createSchema(Database &db, QString *error);

    // An e-mail or a phone (not both) and a password of at least kMinPasswordLength characters.
    Outcome create(const NewAccount &input, Account *created = nullptr);

    std::optional<Account> findById(const QString &id);
    std::optional<Account> findByEmail(const QString &email);
    std::optional<Account> findByPhone(const QString &phone);
    QList<Account> list(); // oldest first
    int count();

    // Replaces the metadata objects that are given; the provider keys of app_metadata stay.
    Outcome updateMetadata(const QString &id, const std::optional<QJsonObject> &userMetadata,
                           const std::optional<QJsonObject> &appMetadata);
    Outcome updatePassword(const QString &id, const QString &password);
    Outcome recordSignIn(const QString &id);
    // Deletes the account with its sessions and refresh tokens.
    Outcome remove(const QString &id);
    // Ends every session of the account (but the one named, if any): its tokens stop working at once.
    Outcome revokeSessions(const QString &id, const QString &exceptSessionId = {});
    // Accounts made before roles were kept in app_metadata had theirs in user_metadata alone, where
    // the admin functions wrote it: an offered role found there only is copied over, once.
    bool moveRolesToAppMetadata(QString *error);

    // Timestamps as GoTrue writes them: RFC 3339 in UTC with 'Z' and a zero-trimmed fraction.
    static QString formatTimestamp(const QDateTime &time);

private:
    std::optional<Account> findOne(const QString &column, const QString &value);

    Database &m_db;
};

// The user object of the auth replies: id, aud, role, email, phone ("" when unset), confirmation
// and sign-in times, app_metadata, user_metadata, identities, created_at, updated_at, is_anonymous.
QJsonObject userJson(const Account &account);

} // namespace vserver
