#include "functions/function_call.h"

#include "core/http_util.h"

namespace vserver {

namespace function_reply {

QHttpServerResponse error(int status, const QString &text)
{
    return jsonResponse(QJsonObject{{QStringLiteral("error"), text}}, status);
}

QHttpServerResponse ok(const QJsonObject &body, int status)
{
    return jsonResponse(body, status);
}

} // namespace function_reply

namespace function_body {

namespace {

QHttpServerResponse missing(const QString &key)
{
    return function_reply::error(400, QStringLiteral("Falta el campo \"%1\"").arg(key));
}

QHttpServerResponse wrongType(const QString &key, const char *type)
{
    return function_reply::error(400,
                                 QStringLiteral("El campo \"%1\" debe ser %2").arg(key, QLatin1String(type)));
}

} // namespace

std::optional<QHttpServerResponse> requiredText(const QJsonObject &body, const QString &key, QString *out,
                                                bool trim)
{
    const QJsonValue value = body.value(key);
    if (value.isUndefined() || value.isNull())
        return missing(key);
    if (!value.isString())
        return wrongType(key, "un texto");
    *out = trim ? value.toString().trimmed() : value.toString();
    if (out->isEmpty())
        return missing(key);
    return std::nullopt;
}

std::optional<QHttpServerResponse> optionalText(const QJsonObject &body, const QString &key, QString *out)
{
    const QJsonValue value = body.value(key);
    out->clear();
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        return wrongType(key, "un texto o null");
    *out = value.toString().trimmed();
    return std::nullopt;
}

std::optional<QHttpServerResponse> requiredBool(const QJsonObject &body, const QString &key, bool *out)
{
    const QJsonValue value = body.value(key);
    if (value.isUndefined() || value.isNull())
        return missing(key);
    if (!value.isBool())
        return wrongType(key, "true o false");
    *out = value.toBool();
    return std::nullopt;
}

} // namespace function_body

bool isOfferedRole(const QString &role)
{
    return roles::offered.contains(role);
}

bool isMessenger(const Account &account)
{
    return account.role() == QLatin1String("Mensajero");
}

bool isActiveMessenger(const Account &account)
{
    return isMessenger(account) && !account.isDisabled();
}

} // namespace vserver
