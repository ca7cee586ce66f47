/*
 * Builds the server's JSON and empty replies and reads the parts of a request that decide whether
 * it may pass and for whom it acts. gatewayCheck looks at the project key and the body size, while
 * identifyCaller works from the bearer token and leaves its verification to jwt::verify. The two
 * are separate: passing the gateway says nothing about the caller's role. The functions keep no
 * state of their own.
 */
#include "core/http_util.h"

#include "core/jwt.h"
#include "core/service_role_key.h"

#include <QDateTime>
#include <QUrl>
#include <QUrlQuery>

namespace vserver {

QHttpServerResponse jsonResponse(const QJsonValue &body, int statusCode)
{
    QByteArray data;
    // Only objects and arrays are serialised; any other value, a string or a number included, goes
    // out as null.
    if (body.isObject())
        data = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    else if (body.isArray())
        data = QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
    else
        data = "null";
    return jsonResponse(data, statusCode);
}

QHttpServerResponse jsonResponse(const QByteArray &compactJson, int statusCode)
{
    return QHttpServerResponse(QByteArrayLiteral("application/json; charset=utf-8"), compactJson,
                               status(statusCode));
}

QHttpServerResponse emptyResponse(int statusCode)
{
    return QHttpServerResponse(status(statusCode));
}

QByteArray header(const QHttpServerRequest &request, const QByteArray &name)
{
    const auto headers = request.headers();
    // With a repeated header the first one wins.
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

QList<QPair<QString, QString>> queryItems(const QHttpServerRequest &request, bool plusAsSpace)
{
    // The query stays encoded until it has been split, so an encoded separator remains part of its
    // value: "a=1%262&b" gives ("a", "1&2") and ("b", "").
    QByteArray raw = request.url().query(QUrl::FullyEncoded).toUtf8();
    QList<QPair<QString, QString>> items;
    if (raw.isEmpty())
        return items;
    // This has to come before percent-decoding, or a '+' that arrived as %2B would turn into a
    // blank too.
    if (plusAsSpace)
        raw.replace('+', ' ');
    const QList<QByteArray> pairs = raw.split('&');
    for (const QByteArray &pair : pairs) {
        if (pair.isEmpty())
            continue;
        // Only the first '=' separates: "a=b=c" gives the name "a" and the value "b=c".
        const qsizetype eq = pair.indexOf('=');
        const QByteArray name = eq < 0 ? pair : pair.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        items.append({QString::fromUtf8(QByteArray::fromPercentEncoding(name)),
                      QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
    }
    return items;
}

std::optional<QHttpServerResponse> gatewayCheck(const QHttpServerRequest &request, const ServerKeys &keys,
                                                qint64 maxBodyBytes)
{
    QString key = QString::fromLatin1(header(request, "apikey"));
    // The query parameter counts only when the header is absent or empty; a wrong key in the
    // header is not rescued by a right one in the URL.
    if (key.isEmpty())
        key = QUrlQuery(request.url()).queryItemValue(QStringLiteral("apikey"), QUrl::FullyDecoded);
    if (key.isEmpty()) {
        return jsonResponse(
            QJsonObject{{QStringLiteral("message"), QStringLiteral("No API key found in request")},
                        {QStringLiteral("hint"),
                         QStringLiteral("No `apikey` request header or url param was found.")}},
            401);
    }
    if (key != keys.anonKey && key != service_role::key(keys)) {
        return jsonResponse(
            QJsonObject{{QStringLiteral("message"), QStringLiteral("Invalid API key")},
                        {QStringLiteral("hint"),
                         QStringLiteral("Double check your Supabase `anon` or `service_role` API key.")}},
            401);
    }
    // Checked after the key, so an oversized body without a valid key gets 401, not 413. A body of
    // exactly maxBodyBytes passes.
    if (request.body().size() > maxBodyBytes) {
        return jsonResponse(
            QJsonObject{{QStringLiteral("message"), QStringLiteral("Request Entity Too Large")}}, 413);
    }
    return std::nullopt;
}

QString bearerToken(const QHttpServerRequest &request)
{
    const QByteArray value = header(request, "authorization").trimmed();
    // Seven is the length of "bearer " with its blank; the scheme may be in any case. Another
    // scheme, such as Basic, gives an empty token, which identifyCaller takes as Anon.
    if (value.size() < 7 || value.left(7).toLower() != "bearer ")
        return {};
    return QString::fromLatin1(value.mid(7).trimmed());
}

Caller identifyCaller(const QHttpServerRequest &request, const ServerKeys &keys)
{
    Caller caller;
    const QString token = bearerToken(request);
    if (token.isEmpty() || token == keys.anonKey)
        return caller;
    const jwt::Verified verified = jwt::verify(token, keys.jwtSecret, QDateTime::currentSecsSinceEpoch());
    switch (verified.error) {
    case jwt::VerifyError::None:
        break;
    case jwt::VerifyError::Expired:
        caller.failure = Caller::Failure::Expired;
        return caller;
    case jwt::VerifyError::Malformed:
    case jwt::VerifyError::BadSignature:
        caller.failure = Caller::Failure::Malformed;
        return caller;
    }
    // Claims are kept for Authenticated only, so userId() and sessionId() are empty for Service. A
    // missing or unknown role is a failure, yet caller.role still reads Anon then: check failure
    // before relying on role.
    const QString role = verified.claims.value(QLatin1String("role")).toString();
    if (role == QLatin1String("authenticated")) {
        caller.role = Caller::Role::Authenticated;
        caller.claims = verified.claims;
    } else if (role == QLatin1String("service_role")) {
        caller.role = Caller::Role::Service;
    } else if (role != QLatin1String("anon")) {
        caller.failure = Caller::Failure::Malformed;
    }
    return caller;
}

} // namespace vserver
