#pragma once

#include "auth/account_store.h"
#include "core/role_rights.h"
#include "core/velora_server.h"

#include <QHttpServerResponse>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace vserver {

// One call of an admin function by a signed-in account whose role may make it: the server, who
// calls (in which session, with which grant) and the JSON body (empty for calls without one).
struct FunctionCall {
    ServerContext &ctx;
    Account caller;
    QString sessionId;
    CallGrant grant;
    QJsonObject body;
};

// What the functions answer: {"error": "<text>"} with the status on failure, JSON on success.
namespace function_reply {

QHttpServerResponse error(int status, const QString &text);
QHttpServerResponse ok(const QJsonObject &body, int status = 200);

} // namespace function_reply

// Reading the fields of a body. Each returns the refusal to send when the field is missing, has
// the wrong type or holds a character it never holds, and puts the value in *out otherwise.
namespace function_body {

// What a text field holds. None holds NUL. A line (a name, a phone, an id, a role) holds no
// control character; lines (a message, an address) may hold tabs and line breaks; both lose the
// blanks at their ends. A password is taken as typed.
enum class TextKind { Line, Lines, Password };

std::optional<QHttpServerResponse> requiredText(const QJsonObject &body, const QString &key, QString *out,
                                                TextKind kind = TextKind::Line);
// A text or null (also when the key is missing); null leaves *out empty.
std::optional<QHttpServerResponse> optionalText(const QJsonObject &body, const QString &key, QString *out,
                                                TextKind kind = TextKind::Line);
std::optional<QHttpServerResponse> requiredBool(const QJsonObject &body, const QString &key, bool *out);
// The refusal of a text that holds a character its kind never holds.
std::optional<QHttpServerResponse> checkCharacters(const QString &key, const QString &text, TextKind kind);

} // namespace function_body

// The roles an account can be given from the console; "admin" is never among them.
bool isOfferedRole(const QString &role);

// A messenger: an account whose role, as the server gave it (app_metadata, never the profile the
// account may edit itself), is exactly "Mensajero"; an active one is not switched off either.
// Notifications and order offers reach these accounts only.
bool isMessenger(const Account &account);
bool isActiveMessenger(const Account &account);

} // namespace vserver
