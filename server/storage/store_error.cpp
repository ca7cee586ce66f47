#include "storage/store_error.h"

namespace vserver {

QJsonObject StoreError::toJson() const
{
    return QJsonObject{{QStringLiteral("code"), code},
                       {QStringLiteral("details"), details},
                       {QStringLiteral("hint"), hint},
                       {QStringLiteral("message"), message}};
}

StoreError StoreError::make(int httpStatus, const QString &code, const QString &message,
                            const QJsonValue &details)
{
    StoreError e;
    e.httpStatus = httpStatus;
    e.code = code;
    e.message = message;
    e.details = details;
    return e;
}

StoreError StoreError::database(const QString &text, const QString &sqlState)
{
    // Map the classes PostgREST maps; anything unexpected is the server's fault.
    int status = 500;
    if (sqlState == QLatin1String("23505") || sqlState == QLatin1String("23503"))
        status = 409;
    else if (sqlState.startsWith(QLatin1String("22")) || sqlState.startsWith(QLatin1String("23")))
        status = 400;
    else if (sqlState.startsWith(QLatin1String("08")) || sqlState.startsWith(QLatin1String("53")))
        status = 503;
    return make(status, sqlState.isEmpty() ? QStringLiteral("XX000") : sqlState, text);
}

} // namespace vserver
