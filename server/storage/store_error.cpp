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
    // The driver's own words go to the server's log only: they describe the database behind the
    // server (its tables, constraints and values), which no reply shows. The reply keeps the
    // SQLSTATE and the status PostgREST maps it to.
    qWarning("database error %s: %s", qPrintable(sqlState.isEmpty() ? QStringLiteral("-") : sqlState),
             qPrintable(text));
    if (sqlState == QLatin1String("23505"))
        return make(409, sqlState, QStringLiteral("duplicate key value violates unique constraint"));
    if (sqlState == QLatin1String("23503"))
        return make(409, sqlState, QStringLiteral("insert or update violates a foreign key constraint"));
    if (sqlState.startsWith(QLatin1String("22")))
        return make(400, sqlState, QStringLiteral("invalid input value"));
    if (sqlState.startsWith(QLatin1String("23")))
        return make(400, sqlState, QStringLiteral("the row violates a constraint of its table"));
    if (sqlState.startsWith(QLatin1String("08")) || sqlState.startsWith(QLatin1String("53")))
        return make(503, sqlState, QStringLiteral("the database is not available"));
    return make(500, sqlState.isEmpty() ? QStringLiteral("XX000") : sqlState,
                QStringLiteral("the database could not complete the request"));
}

} // namespace vserver
