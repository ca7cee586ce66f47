#pragma once

#include "core/server_keys.h"

#include <QByteArray>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace vserver {

using StatusCode = QHttpServerResponse::StatusCode;

inline StatusCode status(int code)
{
    return static_cast<StatusCode>(code);
}

// A compact JSON reply with the given status.
QHttpServerResponse jsonResponse(const QJsonValue &body, int statusCode);
QHttpServerResponse jsonResponse(const QByteArray &compactJson, int statusCode);
QHttpServerResponse emptyResponse(int statusCode);

// A request header by name, case-insensitively; empty when absent.
QByteArray header(const QHttpServerRequest &request, const QByteArray &name);

// The query string as (name, value) pairs, percent-decoded. With plusAsSpace a '+' turns into a
// blank first, as PostgREST does; a literal '+' then has to arrive as %2B.
QList<QPair<QString, QString>> queryItems(const QHttpServerRequest &request, bool plusAsSpace);

// The gateway in front of /auth, /rest and /functions: a project key in the "apikey" header or
// query parameter, and a body no larger than maxBodyBytes. Returns the refusal, if any.
std::optional<QHttpServerResponse> gatewayCheck(const QHttpServerRequest &request, const ServerKeys &keys,
                                                qint64 maxBodyBytes);

// Who a request acts as, from its "Authorization: Bearer" token.
struct Caller {
    enum class Role { Anon, Authenticated, Service };
    enum class Failure { None, Malformed, Expired };
    Role role = Role::Anon;
    Failure failure = Failure::None;
    QJsonObject claims; // of a valid user token
    QString userId() const { return claims.value(QLatin1String("sub")).toString(); }
    QString sessionId() const { return claims.value(QLatin1String("session_id")).toString(); }
};

// No bearer, or the anon key itself, is Anon. A valid token with role "authenticated" is
// Authenticated, one with role "service_role" is Service. Anything else is a failure: a bad signature or
// shape (Malformed), or Expired.
Caller identifyCaller(const QHttpServerRequest &request, const ServerKeys &keys);

// The bearer token of a request, or an empty string.
QString bearerToken(const QHttpServerRequest &request);

} // namespace vserver
