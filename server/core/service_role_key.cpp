#include "core/service_role_key.h"

#include "core/jwt.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

namespace vserver::service_role {

namespace {

const QLatin1String kRole("service_role");

} // namespace

QString key(const ServerKeys &keys)
{
    // The anon key is signed by the same secret; its dates are taken as they stand.
    const QList<QByteArray> parts = keys.anonKey.toLatin1().split('.');
    const auto payload = parts.size() == 3 ? jwt::base64UrlDecode(parts.at(1)) : std::nullopt;
    const QJsonObject anon = payload ? QJsonDocument::fromJson(*payload).object() : QJsonObject{};
    QJsonObject claims{{QStringLiteral("iss"), anon.value(QLatin1String("iss"))},
                       {QStringLiteral("role"), kRole},
                       {QStringLiteral("iat"), anon.value(QLatin1String("iat"))}};
    if (anon.contains(QLatin1String("exp")))
        claims.insert(QStringLiteral("exp"), anon.value(QLatin1String("exp")));
    return jwt::sign(claims, keys.jwtSecret);
}

bool isServiceToken(const QString &token, const ServerKeys &keys)
{
    if (token.isEmpty())
        return false;
    const jwt::Verified verified = jwt::verify(token, keys.jwtSecret, QDateTime::currentSecsSinceEpoch());
    return verified.error == jwt::VerifyError::None && verified.claims.value(QLatin1String("role")) == kRole;
}

} // namespace vserver::service_role
