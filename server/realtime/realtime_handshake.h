#pragma once

#include "core/server_keys.h"
#include "realtime/phoenix_message.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

namespace vserver {

// What the WebSocket endpoint asks of a connection before it upgrades: a serializer version it
// speaks (1.0.0 or 2.0.0) and the project key.
class RealtimeHandshake {
public:
    struct Refusal {
        int status = 0;
        QString error;
    };

    // The key from the "x-api-key" header when sent, else from the "apikey" query parameter.
    static QString apiKey(const QUrl &url, const QByteArray &apiKeyHeader);

    // The serializer the "vsn" parameter asks for (1.0.0 when it is absent); nullopt for one the
    // server does not speak.
    static std::optional<PhoenixSerializer> serializer(const QUrl &url);

    // Why the connection must be refused, if it must.
    static std::optional<Refusal> check(const QUrl &url, const QByteArray &apiKeyHeader,
                                        const ServerKeys &keys);
};

} // namespace vserver
