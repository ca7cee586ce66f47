/*
 * Pulls a readable message or a code out of the body of a failed backend reply.
 */
#include "backend/backend_error.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

QJsonObject objectOf(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    return document.isObject() ? document.object() : QJsonObject();
}

} // namespace

QString backendErrorText(const QByteArray &body, const QString &fallback)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject()) {
        const QJsonObject object = document.object();
        // The order is the priority, and an empty or non-text value is passed over:
        // {"message":"","error":"denied"} gives "denied".
        for (const char *key : {"message", "msg", "error_description", "error"}) {
            const QJsonValue value = object.value(QLatin1String(key));
            if (value.isString() && !value.toString().isEmpty())
                return value.toString();
        }
    }
    // A JSON object with none of these texts also ends here and is returned whole.
    const QString raw = QString::fromUtf8(body).trimmed();
    return raw.isEmpty() ? fallback : raw;
}

QString backendErrorCode(const QByteArray &body)
{
    // A numeric code counts as none.
    const QJsonValue code = objectOf(body).value(QLatin1String("code"));
    return code.isString() ? code.toString() : QString();
}
