/*
 * Carries out the account functions of the admin API. A function checks the fields of the call's
 * body, acts through an AccountStore on the shared database and turns the store's Outcome into a
 * JSON reply; the first refusal ends the call before anything is stored. Those that change an
 * existing account load it with targetAccount() first and announce the change on ctx.changes
 * afterwards. Whether the caller's role may call the function at all is settled before these run;
 * here remain the rules on the target, such as not deleting oneself.
 */
#include "functions/account_functions.h"

#include <QJsonArray>

namespace vserver {

namespace {

// Gives a missing value one form in the replies: an account without an email shows null, not "".
QJsonValue textOrNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// Called only with an outcome that is not ok. Invalid passes the store's own message to the
// client, while Failed ends in a plain 500 and its message goes to the log only. Ok has a case
// just to keep the switch complete.
QHttpServerResponse storeFailure(const AccountStore::Outcome &outcome)
{
    switch (outcome.status) {
    case AccountStore::Status::Ok:
        break;
    case AccountStore::Status::Invalid:
        return function_reply::error(400, outcome.message);
    case AccountStore::Status::NotFound:
        return function_reply::error(404, QStringLiteral("Usuario no encontrado"));
    case AccountStore::Status::Conflict:
        return function_reply::error(409, QStringLiteral("El teléfono ya está registrado"));
    case AccountStore::Status::Failed:
        break;
    }
    qWarning("admin function: account store failed: %s", qPrintable(outcome.message));
    return function_reply::error(500, QStringLiteral("Error interno del servidor"));
}

// size() counts UTF-16 units, so an emoji outside the basic plane counts as two towards the
// minimum. Spaces at the ends count as well, because passwords are read untrimmed.
std::optional<QHttpServerResponse> checkPassword(const QString &password)
{
    if (password.size() < AccountStore::kMinPasswordLength) {
        return function_reply::error(400, QStringLiteral("La contraseña debe tener al menos %1 caracteres")
                                              .arg(AccountStore::kMinPasswordLength));
    }
    return std::nullopt;
}

// As with the other checks here, nullopt means accepted and a value is the reply to send back.
std::optional<QHttpServerResponse> checkRole(const QString &role)
{
    if (!isOfferedRole(role))
        return function_reply::error(400, QStringLiteral("Rol no válido: %1").arg(role));
    return std::nullopt;
}

// The user_id of the body and its account, or the refusal.
std::optional<QHttpServerResponse> targetAccount(FunctionCall &call, Account *target)
{
    QString userId;
    if (auto refused = function_body::requiredText(call.body, QStringLiteral("user_id"), &userId))
        return refused;
    // An unknown id ends in 404 here, and *target is written only once an account was found, so
    // callers use it only after nullopt.
    const auto account = AccountStore(*call.ctx.db).findById(userId);
    if (!account)
        return function_reply::error(404, QStringLiteral("Usuario no encontrado"));
    *target = *account;
    return std::nullopt;
}

// Without an account the reply has no "user" key at all, rather than a null one.
QJsonObject success(const QString &message, const std::optional<Account> &account = std::nullopt)
{
    QJsonObject reply{{QStringLiteral("success"), true}, {QStringLiteral("message"), message}};
    if (account)
        reply.insert(QStringLiteral("user"), AccountFunctions::accountJson(*account));
    return reply;
}

} // namespace

// Only the fields named here reach a client; a field added to Account stays out of the replies
// until it is listed.
QJsonObject AccountFunctions::accountJson(const Account &account)
{
    return QJsonObject{
        {QStringLiteral("id"), account.id},
        {QStringLiteral("email"), textOrNull(account.email)},
        {QStringLiteral("phone"), textOrNull(account.phone)},
        {QStringLiteral("user_metadata"), account.userMetadata},
        {QStringLiteral("app_metadata"), account.appMetadata},
        {QStringLiteral("created_at"), AccountStore::formatTimestamp(account.createdAt)},
        {QStringLiteral("last_sign_in_at"), textOrNull(AccountStore::formatTimestamp(account.lastSignInAt))},
    };
}

// Fields are checked one at a time, so a body that lacks both name and role is told about the name
// only. The password's length and the role's name are looked at once all four fields are present.
QHttpServerResponse AccountFunctions::createUser(FunctionCall &call)
{
    QString phone, name, password, role;
    if (auto refused = function_body::requiredText(call.body, QStringLiteral("phone"), &phone))
        return std::move(*refused);
    if (auto refused = function_body::requiredText(call.body, QStringLiteral("name"), &name))
        return std::move(*refused);
    // TextKind::Password keeps the text exactly as sent: " abcd " stays six characters, where a
    // name would be trimmed to four.
    if (auto refused = function_body::requiredText(call.body, QStringLiteral("password"), &password,
                                                   function_body::TextKind::Password))
        return std::move(*refused);
    if (auto refused = function_body::requiredText(call.body, QStringLiteral("role"), &role))
        return std::move(*refused);
    if (auto refused = checkPassword(password))
        return std::move(*refused);
    if (auto refused = checkRole(role))
        return std::move(*refused);

    NewAccount input;
    input.phone = phone;
    input.password = password;
    // The role gives rights from app_metadata, and the name there is the one the order history
    // tells; user_metadata keeps a copy of both for the console to show, which the account may edit.
    input.appMetadata = QJsonObject{{QStringLiteral("role"), role}, {QStringLiteral("name"), name}};
    input.userMetadata = QJsonObject{{QStringLiteral("name"), name},
                                     {QStringLiteral("role"), role},
                                     {QStringLiteral("is_disabled"), false}};
    Account created;
    // A phone that is already taken shows up only here, as the store's Conflict, which
    // storeFailure() answers with 409.
    const AccountStore::Outcome outcome = AccountStore(*call.ctx.db).create(input, &created);
    if (!outcome.ok())
        return storeFailure(outcome);
    return function_reply::ok(success(QStringLiteral("Usuario creado"), created), 201);
}

QHttpServerResponse AccountFunctions::listUsers(FunctionCall &call)
{
    QJsonArray users;
    for (const Account &account : AccountStore(*call.ctx.db).list()) {
        // A grant limited to messengers leaves other accounts out without telling the caller.
        // Switched-off messengers stay in the list, since isMessenger() looks at the role alone.
        if (call.grant.accounts == CallGrant::Accounts::Messengers && !isMessenger(account))
            continue;
        users.append(accountJson(account));
    }
    return function_reply::ok(QJsonObject{{QStringLiteral("users"), users}});
}

QHttpServerResponse AccountFunctions::deleteUser(FunctionCall &call)
{
    Account target;
    if (auto refused = targetAccount(call, &target))
        return std::move(*refused);
    // Compares the id as stored, not as the body wrote it.
    if (target.id == call.caller.id)
        return function_reply::error(400, QStringLiteral("No puedes eliminar tu propia cuenta"));
    const AccountStore::Outcome outcome = AccountStore(*call.ctx.db).remove(target.id);
    // Sent whatever the outcome. LiveSessions remembers sessions it has found live and learns of
    // account changes from this bus, so without it a deleted account could go on being taken for
    // signed in.
    call.ctx.changes.publishAccountChange(target.id);
    if (!outcome.ok())
        return storeFailure(outcome);
    return function_reply::ok(success(QStringLiteral("Usuario eliminado")));
}

// Sets the state that is_disabled names rather than flipping the current one, so repeating a
// request leaves the account as the first one did.
QHttpServerResponse AccountFunctions::toggleUserStatus(FunctionCall &call)
{
    Account target;
    if (auto refused = targetAccount(call, &target))
        return std::move(*refused);
    bool disabled = false;
    if (auto refused = function_body::requiredBool(call.body, QStringLiteral("is_disabled"), &disabled))
        return std::move(*refused);
    // Only switching oneself off is refused; is_disabled false on the caller's own account goes
    // through.
    if (disabled && target.id == call.caller.id)
        return function_reply::error(400, QStringLiteral("No puedes desactivar tu propia cuenta"));

    AccountStore accounts(*call.ctx.db);
    // Starts from the stored metadata so that name, role and other keys survive: the store is
    // handed the whole object, not just the changed key.
    QJsonObject metadata = target.userMetadata;
    metadata.insert(QStringLiteral("is_disabled"), disabled);
    // outcome is reused by the revocation below, so a failure there is reported too instead of
    // passing as success.
    AccountStore::Outcome outcome = accounts.updateMetadata(target.id, metadata, std::nullopt);
    // A switched-off account loses its sessions at once, not when its tokens run out.
    if (outcome.ok() && disabled)
        outcome = accounts.revokeSessions(target.id);
    call.ctx.changes.publishAccountChange(target.id);
    if (!outcome.ok())
        return storeFailure(outcome);
    // The account is read again so that the reply shows what is now stored; target still holds the
    // state before the change.
    return function_reply::ok(
        success(disabled ? QStringLiteral("Usuario desactivado") : QStringLiteral("Usuario activado"),
                accounts.findById(target.id)));
}

QHttpServerResponse AccountFunctions::updateUserPassword(FunctionCall &call)
{
    Account target;
    if (auto refused = targetAccount(call, &target))
        return std::move(*refused);
    QString password;
    if (auto refused = function_body::requiredText(call.body, QStringLiteral("password"), &password,
                                                   function_body::TextKind::Password))
        return std::move(*refused);
    if (auto refused = checkPassword(password))
        return std::move(*refused);
    AccountStore accounts(*call.ctx.db);
    // The new password is stored first and sessions end only if that worked, so a failed update
    // signs nobody out.
    AccountStore::Outcome outcome = accounts.updatePassword(target.id, password);
    // Whoever held the old password is signed out everywhere: every session of the account ends,
    // but the caller's own when it changes its own password.
    if (outcome.ok())
        outcome =
            accounts.revokeSessions(target.id, target.id == call.caller.id ? call.sessionId : QString());
    call.ctx.changes.publishAccountChange(target.id);
    if (!outcome.ok())
        return storeFailure(outcome);
    return function_reply::ok(success(QStringLiteral("Contraseña actualizada")));
}

// The role in the body is checked before the rules on the target, so a role that is not offered
// gets its own error even when the target is the caller or an admin.
QHttpServerResponse AccountFunctions::updateUserRole(FunctionCall &call)
{
    Account target;
    if (auto refused = targetAccount(call, &target))
        return std::move(*refused);
    QString role;
    if (auto refused = function_body::requiredText(call.body, QStringLiteral("role"), &role))
        return std::move(*refused);
    if (auto refused = checkRole(role))
        return std::move(*refused);
    // The caller's role is the right it calls with: as with deleting or switching off oneself,
    // no account changes its own.
    if (target.id == call.caller.id)
        return function_reply::error(400, QStringLiteral("No puedes cambiar tu propio rol"));
    // The role is the admin's rights: changing it would take them away.
    if (target.isAdmin())
        return function_reply::error(400, QStringLiteral("No se puede cambiar el rol de un administrador"));
    AccountStore accounts(*call.ctx.db);
    // Both copies of the role are written in one call: app_metadata gives the rights,
    // user_metadata is what the console shows. Copying the stored objects first keeps their other
    // keys, such as name and is_disabled.
    QJsonObject metadata = target.userMetadata;
    metadata.insert(QStringLiteral("role"), role);
    QJsonObject rights = target.appMetadata;
    rights.insert(QStringLiteral("role"), role);
    const AccountStore::Outcome outcome = accounts.updateMetadata(target.id, metadata, rights);
    // No session is ended here, unlike after a new password; the announcement is what tells the
    // rest of the server that the account has changed.
    call.ctx.changes.publishAccountChange(target.id);
    if (!outcome.ok())
        return storeFailure(outcome);
    return function_reply::ok(success(QStringLiteral("Rol actualizado"), accounts.findById(target.id)));
}

} // namespace vserver
