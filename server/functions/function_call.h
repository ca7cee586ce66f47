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

// Reading the fields of a body. Each returns the refusal to send when the field is missing or
// has the wrong type, and puts the value in *out otherwise.
namespace function_body {

std::optional<QHttpServerResponse> requiredText(const QJsonObject &body, const QString &key, QString *out,
                                                bool trim = true);
// A text or null (also when the key is missing); null leaves *out empty.
std::optional<QHttpServerResponse> optionalText(const QJsonObject &body, const QString &key, QString *out);
std::optional<QHttpServerResponse> requiredBool(const QJsonObject &body, const QString &key, bool *out);

} // namespace function_body

// The roles an account can be given from the console; "admin" is never among them.
bool isOfferedRole(const QString &role);

// A messenger: an account whose role, as the server gave it (app_metadata, never the profile the
// account may edit itself), is exactly "Mensajero"; an active one is not switched off either.
// Notifications and order offers reach these accounts only.
bool isMessenger(const Account &account);
bool isActiveMessenger(const Account &account);

} // namespace vserver
