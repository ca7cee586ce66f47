/*
 * Shared groundwork of the admin functions: JSON replies, readers for body fields and tests on
 * roles. A reader returns nullopt when the field is good and otherwise the finished 400 reply, so
 * a function can return it as it stands. The text readers check the type, trim, and only then
 * judge the characters.
 */
#include "functions/function_call.h"

#include "core/http_util.h"

#include <algorithm>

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

// NUL is refused in every kind, passwords included. Line takes no control characters, Lines also
// takes tab, LF and CR. The test goes by UTF-16 unit, so both halves of an emoji pass, being above
// 0x9f.
bool allowed(QChar c, TextKind kind)
{
    if (c == QChar::Null)
        return false;
    switch (kind) {
    case TextKind::Password:
        return true;
    case TextKind::Lines:
        if (c == u'\t' || c == u'\n' || c == u'\r')
            return true;
        break;
    case TextKind::Line:
        break;
    }
    // C0, DEL and C1.
    return c.unicode() >= 0x20 && !(c.unicode() >= 0x7f && c.unicode() <= 0x9f);
}

// Trimming comes before the character check, so "abc\n" read as a Line becomes "abc" instead of
// being refused.
QString readText(const QJsonValue &value, TextKind kind)
{
    return kind == TextKind::Password ? value.toString() : value.toString().trimmed();
}

} // namespace

std::optional<QHttpServerResponse> checkCharacters(const QString &key, const QString &text, TextKind kind)
{
    if (std::all_of(text.begin(), text.end(), [kind](QChar c) { return allowed(c, kind); }))
        return std::nullopt;
    return function_reply::error(
        400, QStringLiteral("El campo \"%1\" contiene caracteres no permitidos").arg(key));
}

std::optional<QHttpServerResponse> requiredText(const QJsonObject &body, const QString &key, QString *out,
                                                TextKind kind)
{
    const QJsonValue value = body.value(key);
    if (value.isUndefined() || value.isNull())
        return missing(key);
    if (!value.isString())
        return wrongType(key, "un texto");
    *out = readText(value, kind);
    // Blank text counts as missing: "  " is trimmed to nothing. As a password it stays two spaces
    // and passes here.
    if (out->isEmpty())
        return missing(key);
    // *out is already filled when this refuses, so a caller must not use it after a refusal.
    return checkCharacters(key, *out, kind);
}

std::optional<QHttpServerResponse> optionalText(const QJsonObject &body, const QString &key, QString *out,
                                                TextKind kind)
{
    const QJsonValue value = body.value(key);
    // Cleared first, so an absent field, null and blank text all leave *out empty; the caller
    // cannot tell them apart.
    out->clear();
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        return wrongType(key, "un texto o null");
    *out = readText(value, kind);
    return checkCharacters(key, *out, kind);
}

std::optional<QHttpServerResponse> requiredBool(const QJsonObject &body, const QString &key, bool *out)
{
    const QJsonValue value = body.value(key);
    if (value.isUndefined() || value.isNull())
        return missing(key);
    // Nothing is converted: 1 and "true" are refused like any other type.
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
    // An exact comparison, case included.
    return account.role() == QLatin1String("Mensajero");
}

// isMessenger() alone also accepts switched-off accounts; this one is for callers that need the
// account in use.
bool isActiveMessenger(const Account &account)
{
    return isMessenger(account) && !account.isDisabled();
}

} // namespace vserver
