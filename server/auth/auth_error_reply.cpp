/*
 * Picks the shape of an auth error reply from the API version the request asks for, then builds
 * it. The version test runs once per reply, and its result decides both the JSON field names and
 * whether the version header is echoed, so the two always agree.
 */
#include "auth/auth_error_reply.h"

#include "core/http_util.h"

#include <QDate>
#include <QJsonObject>

namespace vserver {

namespace {

constexpr auto kVersionHeader = "X-Supabase-Api-Version";

} // namespace

bool AuthErrorReply::wantsVersion20240101(const QHttpServerRequest &request)
{
    // The value is trimmed before the empty test, so a blank header counts as none. For example,
    // 2024-01-01 gives true, while 2023-12-31 and text that is no date give false.
    const QByteArray value = header(request, QByteArrayLiteral("x-supabase-api-version")).trimmed();
    if (value.isEmpty())
        return false;
    // An unreadable date falls back to the initial format rather than failing the request.
    const QDate date = QDate::fromString(QString::fromLatin1(value), Qt::ISODate);
    return date.isValid() && date >= QDate(2024, 1, 1);
}

QHttpServerResponse AuthErrorReply::make(const QHttpServerRequest &request, int status,
                                         const QString &errorCode, const QString &message)
{
    const bool versioned = wantsVersion20240101(request);
    const QJsonObject body =
        versioned ? QJsonObject{{QStringLiteral("code"), errorCode}, {QStringLiteral("message"), message}}
                  : QJsonObject{{QStringLiteral("code"), status},
                                {QStringLiteral("error_code"), errorCode},
                                {QStringLiteral("msg"), message}};
    QHttpServerResponse response = jsonResponse(body, status);
    response.addHeader(QByteArrayLiteral("x-sb-error-code"), errorCode.toUtf8());
    if (versioned)
        response.addHeader(QByteArray(kVersionHeader), QByteArrayLiteral("2024-01-01"));
    return response;
}

} // namespace vserver
