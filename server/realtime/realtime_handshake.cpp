/*
 * Decides from the URL and the key header alone whether a connection may upgrade, and with which
 * serializer. check() asks serializer() first and apiKey() second, so a bad version is answered
 * with 403 even when the key is missing too. No state is kept between calls.
 */
#include "realtime/realtime_handshake.h"

#include <QUrlQuery>

namespace vserver {

QString RealtimeHandshake::apiKey(const QUrl &url, const QByteArray &apiKeyHeader)
{
    if (!apiKeyHeader.isEmpty())
        return QString::fromLatin1(apiKeyHeader);
    return QUrlQuery(url).queryItemValue(QStringLiteral("apikey"), QUrl::FullyDecoded);
}

std::optional<PhoenixSerializer> RealtimeHandshake::serializer(const QUrl &url)
{
    const QUrlQuery query(url);
    // No version means 1.0.0.
    if (!query.hasQueryItem(QStringLiteral("vsn")))
        return PhoenixSerializer::V1;
    const QString vsn = query.queryItemValue(QStringLiteral("vsn"), QUrl::FullyDecoded);
    if (vsn == QLatin1String("1.0.0"))
        return PhoenixSerializer::V1;
    if (vsn == QLatin1String("2.0.0"))
        return PhoenixSerializer::V2;
    // Versions match as whole strings: "2.0" or an empty vsn ends here.
    return std::nullopt;
}

std::optional<RealtimeHandshake::Refusal>
RealtimeHandshake::check(const QUrl &url, const QByteArray &apiKeyHeader, const ServerKeys &keys)
{
    const QUrlQuery query(url);
    // The serializer is chosen before the key is looked at.
    if (!serializer(url)) {
        const QString vsn = query.queryItemValue(QStringLiteral("vsn"), QUrl::FullyDecoded);
        return Refusal{403, QStringLiteral("Unsupported serializer version: %1").arg(vsn)};
    }
    const QString key = apiKey(url, apiKeyHeader);
    // Reached with an empty header and an apikey parameter that is absent or has no value.
    if (key.isEmpty())
        return Refusal{401, QStringLiteral("No API key found in request")};
    if (key != keys.anonKey)
        return Refusal{401, QStringLiteral("Invalid API key")};
    return std::nullopt;
}

} // namespace vserver
