/*
 * Keeps sign-in accounts in the auth_users table and turns them into the JSON that the auth
 * replies carry. Writes check and normalise their input, then report an Outcome instead of
 * throwing; lookups by id, email or phone go through findOne, which shares its column list and row
 * decoder with list. createSchema has to run before the rest, since it makes the tables and then
 * moves older roles into app_metadata. Sessions and refresh tokens live in tables that point at
 * auth_users, so removing an account clears them as well.
 */
#include "auth/account_store.h"

#include "auth/password_hasher.h"
#include "auth/session_store.h"
#include "core/role_rights.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

namespace vserver {

namespace {

// The order here is a contract with accountFromRow, which reads the columns by position. A column
// added or moved here must change there too.
constexpr auto kColumns = "id, email, phone, encrypted_password, app_metadata, user_metadata, created_at, "
                          "updated_at, last_sign_in_at";

// Stored timestamps have a fixed width so that they sort as text on both databases.
QString storedNow()
{
    // UTC with three millisecond digits gives 24 characters each time, such as
    // 2024-01-05T09:07:03.040Z, so comparing the text compares the times.
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

// Reads back what storedNow wrote. NULL becomes an invalid QDateTime, which is how an account that
// has never signed in is recognised later.
QDateTime parseStored(const QVariant &value)
{
    if (value.isNull())
        return {};
    QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    return time.toUTC();
}

// Compact form, for the TEXT metadata columns.
QString jsonText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Text that is not a JSON object, or a NULL column, gives an empty object, so a damaged metadata
// value does not stop the account from loading.
QJsonObject parseObject(const QVariant &value)
{
    return QJsonDocument::fromJson(value.toString().toUtf8()).object();
}

// An empty text is stored as a typed NULL, not as ''. Both email and phone are UNIQUE: many rows
// may hold NULL there, while a second '' would be refused, so without this only one account could
// lack an email.
QVariant nullable(const QString &text)
{
    return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
}

// The indexes follow kColumns. A NULL email or phone comes back as an empty string, the form that
// the rest of the code tests for.
Account accountFromRow(const QVariantList &row)
{
    Account account;
    account.id = row.value(0).toString();
    account.email = row.value(1).toString();
    account.phone = row.value(2).toString();
    account.passwordHash = row.value(3).toString();
    account.appMetadata = parseObject(row.value(4));
    account.userMetadata = parseObject(row.value(5));
    account.createdAt = parseStored(row.value(6));
    account.updatedAt = parseStored(row.value(7));
    account.lastSignInAt = parseStored(row.value(8));
    return account;
}

// Which way the account signs in; GoTrue keeps this in app_metadata.
QJsonObject withProvider(QJsonObject appMetadata, const QString &provider)
{
    // insert overwrites, so provider keys passed in by the caller are replaced by the ones worked
    // out from the account itself.
    appMetadata.insert(QStringLiteral("provider"), provider);
    appMetadata.insert(QStringLiteral("providers"), QJsonArray{provider});
    return appMetadata;
}

// Carries the database's own error text. The admin routes log it and answer with a general message
// instead.
AccountStore::Outcome failed(const SqlResult &result)
{
    return {AccountStore::Status::Failed, result.error};
}

} // namespace

// Every statement uses IF NOT EXISTS, so this can run on a database that already has the tables;
// it does not alter the columns of an existing one. Tables are created in the order of their
// references: users, sessions, then refresh tokens.
bool AccountStore::createSchema(Database &db, QString *error)
{
    // The only part of the script that differs between the databases: how a self-numbering key is
    // declared.
    const QString serial = db.isPostgres() ? QStringLiteral("BIGSERIAL PRIMARY KEY")
                                           : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    // Timestamps and metadata are kept as text so that both databases store and return the
    // very same bytes; nothing queries inside them.
    const QString script =
        QStringLiteral("CREATE TABLE IF NOT EXISTS auth_users ("
                       " id TEXT PRIMARY KEY,"
                       " email TEXT UNIQUE,"
                       " phone TEXT UNIQUE,"
                       " encrypted_password TEXT NOT NULL,"
                       " app_metadata TEXT NOT NULL DEFAULT '{}',"
                       " user_metadata TEXT NOT NULL DEFAULT '{}',"
                       " created_at TEXT NOT NULL,"
                       " updated_at TEXT NOT NULL,"
                       " last_sign_in_at TEXT);"
                       "CREATE TABLE IF NOT EXISTS auth_sessions ("
                       " id TEXT PRIMARY KEY,"
                       " user_id TEXT NOT NULL REFERENCES auth_users(id) ON DELETE CASCADE,"
                       " created_at TEXT NOT NULL,"
                       " updated_at TEXT NOT NULL);"
                       "CREATE INDEX IF NOT EXISTS auth_sessions_user_id_idx ON auth_sessions(user_id);"
                       "CREATE TABLE IF NOT EXISTS auth_refresh_tokens ("
                       " id %1,"
                       " token_hash TEXT NOT NULL UNIQUE,"
                       " user_id TEXT NOT NULL REFERENCES auth_users(id) ON DELETE CASCADE,"
                       " session_id TEXT NOT NULL REFERENCES auth_sessions(id) ON DELETE CASCADE,"
                       " revoked INTEGER NOT NULL DEFAULT 0,"
                       " created_at TEXT NOT NULL);"
                       "CREATE INDEX IF NOT EXISTS auth_refresh_tokens_session_id_idx"
                       " ON auth_refresh_tokens(session_id)")
            .arg(serial);
    const SqlResult result = db.execScript(script);
    if (!result.ok) {
        *error = QStringLiteral("auth schema: ") + result.error;
        return false;
    }
    // Comes last because it reads and updates auth_users, which must exist by now.
    return AccountStore(db).moveRolesToAppMetadata(error);
}

// Checks run before anything is hashed or written, so refused input leaves no trace. The caller
// may pass no Account pointer, in which case the final read-back is skipped.
AccountStore::Outcome AccountStore::create(const NewAccount &input, Account *created)
{
    // The same normalising as in findByEmail and findByPhone; if the two differed, a stored
    // account could not be found again.
    const QString email = input.email.trimmed().toLower();
    const QString phone = input.phone.trimmed();
    // Equal means both are empty or both are filled, and either is refused: exactly one must be
    // given.
    if (email.isEmpty() == phone.isEmpty())
        return {Status::Invalid, QStringLiteral("An account needs an email address or a phone number")};
    // size() counts UTF-16 units, so "abcde" (5) is refused and "abcdef" (6) passes.
    if (input.password.size() < kMinPasswordLength) {
        return {Status::Invalid,
                QStringLiteral("Password should be at least %1 characters.").arg(kMinPasswordLength)};
    }
    // Looked up first to give a clear message in the ordinary case; the insert below still has to
    // handle a duplicate.
    if (!email.isEmpty() && findByEmail(email))
        return {Status::Conflict,
                QStringLiteral("A user with this email address has already been registered")};
    if (!phone.isEmpty() && findByPhone(phone))
        return {Status::Conflict,
                QStringLiteral("A user with this phone number has already been registered")};

    const QString hash = PasswordHasher::hash(input.password);
    // An empty hash is the sign of failure, and storing it would leave an account with no usable
    // password.
    if (hash.isEmpty())
        return {Status::Failed, QStringLiteral("could not hash the password")};
    const QString id = input.id.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : input.id;
    // Taken once, so that created_at and updated_at are identical on a new account.
    // last_sign_in_at is left out of the insert and stays NULL.
    const QString now = storedNow();
    const QJsonObject appMetadata =
        withProvider(input.appMetadata, email.isEmpty() ? QStringLiteral("phone") : QStringLiteral("email"));
    const SqlResult result = m_db.exec(
        QStringLiteral(
            "INSERT INTO auth_users (id, email, phone, encrypted_password, app_metadata, user_metadata, "
            "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
        {id, nullable(email), nullable(phone), hash, jsonText(appMetadata), jsonText(input.userMetadata), now,
         now});
    if (!result.ok) {
        // The unique indexes decide when two creations race past the checks above.
        if (!email.isEmpty() ? bool(findByEmail(email)) : bool(findByPhone(phone))) {
            // The insert failed and the address is now taken, so it is reported as a conflict,
            // with the same text as the earlier check. Other failures keep the database's error.
            return {Status::Conflict,
                    !email.isEmpty()
                        ? QStringLiteral("A user with this email address has already been registered")
                        : QStringLiteral("A user with this phone number has already been registered")};
        }
        return failed(result);
    }
    if (created) {
        // Read back from the table, so the caller gets the normalised email, the provider keys and
        // the stored times rather than its own input.
        const auto account = findById(id);
        if (!account)
            return {Status::Failed, QStringLiteral("the new account could not be read back")};
        *created = *account;
    }
    return {};
}

// The column name goes into the SQL text because a name cannot be a bound parameter, so it must be
// a fixed literal, as it is in the finders below. The value is bound.
std::optional<Account> AccountStore::findOne(const QString &column, const QString &value)
{
    // Accounts without an email or phone hold NULL there, so an empty value could not name one.
    if (value.isEmpty())
        return std::nullopt;
    const SqlResult result = m_db.exec(
        QStringLiteral("SELECT %1 FROM auth_users WHERE %2 = ?").arg(QLatin1String(kColumns), column),
        {value});
    // A failed query and an absent row look the same to the caller: no account.
    if (!result.ok || result.rows.isEmpty())
        return std::nullopt;
    return accountFromRow(result.rows.first());
}

std::optional<Account> AccountStore::findById(const QString &id)
{
    return findOne(QStringLiteral("id"), id);
}

std::optional<Account> AccountStore::findByEmail(const QString &email)
{
    return findOne(QStringLiteral("email"), email.trimmed().toLower());
}

std::optional<Account> AccountStore::findByPhone(const QString &phone)
{
    return findOne(QStringLiteral("phone"), phone.trimmed());
}

// The id settles the order of accounts created in the same millisecond, so paging over the list
// stays steady. A failed query gives an empty list.
QList<Account> AccountStore::list()
{
    QList<Account> accounts;
    const SqlResult result = m_db.exec(
        QStringLiteral("SELECT %1 FROM auth_users ORDER BY created_at, id").arg(QLatin1String(kColumns)));
    for (const QVariantList &row : result.rows)
        accounts << accountFromRow(row);
    return accounts;
}

int AccountStore::count()
{
    const SqlResult result = m_db.exec(QStringLiteral("SELECT COUNT(*) FROM auth_users"));
    return result.ok && !result.rows.isEmpty() ? result.rows.first().value(0).toInt() : 0;
}

// Each given object replaces the stored one whole. Callers that want to change single keys merge
// first, as the admin and own-user routes do.
AccountStore::Outcome AccountStore::updateMetadata(const QString &id,
                                                   const std::optional<QJsonObject> &userMetadata,
                                                   const std::optional<QJsonObject> &appMetadata)
{
    const auto account = findById(id);
    if (!account)
        return {Status::NotFound, QStringLiteral("User not found")};
    // An object that was not given is written back as it was read, so one UPDATE serves both
    // cases.
    const QJsonObject user = userMetadata.value_or(account->userMetadata);
    QJsonObject app = appMetadata.value_or(account->appMetadata);
    // Stored provider keys win over the given ones. If an email account is sent
    // {"provider":"phone"}, it still ends up with "email"; and an object that omits the keys does
    // not lose them.
    for (const auto key : {QLatin1String("provider"), QLatin1String("providers")}) {
        if (account->appMetadata.contains(key))
            app.insert(key, account->appMetadata.value(key));
    }
    const SqlResult result = m_db.exec(
        QStringLiteral(
            "UPDATE auth_users SET user_metadata = ?, app_metadata = ?, updated_at = ? WHERE id = ?"),
        {jsonText(user), jsonText(app), storedNow(), id});
    if (!result.ok)
        return failed(result);
    return {};
}

// Same length rule and hashing as create; the password itself is never written, only its hash.
AccountStore::Outcome AccountStore::updatePassword(const QString &id, const QString &password)
{
    if (password.size() < kMinPasswordLength) {
        return {Status::Invalid,
                QStringLiteral("Password should be at least %1 characters.").arg(kMinPasswordLength)};
    }
    if (!findById(id))
        return {Status::NotFound, QStringLiteral("User not found")};
    const QString hash = PasswordHasher::hash(password);
    if (hash.isEmpty())
        return {Status::Failed, QStringLiteral("could not hash the password")};
    const SqlResult result =
        m_db.exec(QStringLiteral("UPDATE auth_users SET encrypted_password = ?, updated_at = ? WHERE id = ?"),
                  {hash, storedNow(), id});
    if (!result.ok)
        return failed(result);
    return {};
}

// There is no lookup first: with an unknown id the UPDATE matches no row, which is not an SQL
// error, so the outcome is still Ok.
AccountStore::Outcome AccountStore::recordSignIn(const QString &id)
{
    const QString now = storedNow();
    const SqlResult result =
        m_db.exec(QStringLiteral("UPDATE auth_users SET last_sign_in_at = ?, updated_at = ? WHERE id = ?"),
                  {now, now, id});
    if (!result.ok)
        return failed(result);
    return {};
}

AccountStore::Outcome AccountStore::remove(const QString &id)
{
    if (!findById(id))
        return {Status::NotFound, QStringLiteral("User not found")};
    // Explicit deletes rather than relying on ON DELETE CASCADE, which SQLite honours only
    // when the connection enabled foreign keys.
    if (!m_db.transaction())
        return {Status::Failed, QStringLiteral("could not start a transaction")};
    // Children go before parents, so that no foreign key is left pointing at a deleted row where
    // the database enforces them. The same id is bound in all three.
    for (const auto sql :
         {"DELETE FROM auth_refresh_tokens WHERE user_id = ?", "DELETE FROM auth_sessions WHERE user_id = ?",
          "DELETE FROM auth_users WHERE id = ?"}) {
        const SqlResult result = m_db.exec(QString::fromLatin1(sql), {id});
        if (!result.ok) {
            // Undoes the deletes already made, so a failure midway keeps the account together with
            // its sessions.
            m_db.rollback();
            return failed(result);
        }
    }
    if (!m_db.commit()) {
        m_db.rollback();
        return {Status::Failed, QStringLiteral("could not commit the deletion")};
    }
    return {};
}

// The work is done by SessionStore on the same database; this turns its yes or no into an Outcome.
AccountStore::Outcome AccountStore::revokeSessions(const QString &id, const QString &exceptSessionId)
{
    if (!SessionStore(m_db).closeAllOf(id, exceptSessionId))
        return {Status::Failed, QStringLiteral("could not end the sessions")};
    return {};
}

bool AccountStore::moveRolesToAppMetadata(QString *error)
{
    // list() has read all rows before the first update, so the updates do not disturb a running
    // query.
    for (const Account &account : list()) {
        const QString role = account.userMetadata.value(QLatin1String("role")).toString();
        // "admin" is not offered: that right was only ever given in app_metadata.
        if (account.appMetadata.contains(QLatin1String("role")) || !roles::offered.contains(role))
            continue;
        // Starts from the stored object because updateMetadata replaces it whole. The user's own
        // copy is not passed, and so stays as it is.
        QJsonObject app = account.appMetadata;
        app.insert(QStringLiteral("role"), role);
        const Outcome outcome = updateMetadata(account.id, std::nullopt, app);
        // Stops at the first account that cannot be updated and names it. Accounts that already
        // have a role in app_metadata are passed over by the check above on another run.
        if (!outcome.ok()) {
            *error = QStringLiteral("moving the role of account %1: %2").arg(account.id, outcome.message);
            return false;
        }
    }
    return true;
}

// An invalid time gives an empty string, which userJson uses to leave out last_sign_in_at.
QString AccountStore::formatTimestamp(const QDateTime &time)
{
    if (!time.isValid())
        return {};
    const QDateTime utc = time.toUTC();
    QString text = utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    const int ms = utc.time().msec();
    if (ms != 0) {
        // Padded to three digits before trimming, so the place value is kept: 5 ms gives .005 and
        // 120 ms gives .12. The loop ends because a non-zero ms has at least one other digit.
        QString fraction = QStringLiteral("%1").arg(ms, 3, 10, QLatin1Char('0'));
        while (fraction.endsWith(QLatin1Char('0')))
            fraction.chop(1);
        text += QLatin1Char('.') + fraction;
    }
    return text + QLatin1Char('Z');
}

// The role at the top level is the fixed "authenticated" that goes with aud, not the account's own
// role, which is found inside app_metadata.
QJsonObject userJson(const Account &account)
{
    const QString created = AccountStore::formatTimestamp(account.createdAt);
    const QString updated = AccountStore::formatTimestamp(account.updatedAt);
    const QString lastSignIn = AccountStore::formatTimestamp(account.lastSignInAt);
    const bool byEmail = !account.email.isEmpty();
    // Decided by which of the two fields is filled, the same rule create uses to set the provider
    // keys.
    const QString provider = byEmail ? QStringLiteral("email") : QStringLiteral("phone");

    QJsonObject identityData{{QStringLiteral("sub"), account.id}};
    identityData.insert(provider, byEmail ? account.email : account.phone);
    // An account has a single identity, so its own id serves as the identity's id too.
    QJsonObject identity{
        {QStringLiteral("identity_id"), account.id}, {QStringLiteral("id"), account.id},
        {QStringLiteral("user_id"), account.id},     {QStringLiteral("identity_data"), identityData},
        {QStringLiteral("provider"), provider},      {QStringLiteral("created_at"), created},
        {QStringLiteral("updated_at"), updated}};
    // The key is absent, rather than empty or null, until the first sign-in.
    if (!lastSignIn.isEmpty())
        identity.insert(QStringLiteral("last_sign_in_at"), lastSignIn);

    // Accounts are made by administrators, so they count as confirmed from the start.
    QJsonObject user{{QStringLiteral("id"), account.id},
                     {QStringLiteral("aud"), QStringLiteral("authenticated")},
                     {QStringLiteral("role"), QStringLiteral("authenticated")},
                     {QStringLiteral("email"), account.email},
                     {QStringLiteral("phone"), account.phone},
                     {QStringLiteral("confirmed_at"), created},
                     {QStringLiteral("app_metadata"), account.appMetadata},
                     {QStringLiteral("user_metadata"), account.userMetadata},
                     {QStringLiteral("identities"), QJsonArray{identity}},
                     {QStringLiteral("created_at"), created},
                     {QStringLiteral("updated_at"), updated},
                     {QStringLiteral("is_anonymous"), false}};
    // Only the confirmation time that matches the way of signing in is present.
    user.insert(byEmail ? QStringLiteral("email_confirmed_at") : QStringLiteral("phone_confirmed_at"),
                created);
    if (!lastSignIn.isEmpty())
        user.insert(QStringLiteral("last_sign_in_at"), lastSignIn);
    return user;
}

} // namespace vserver
