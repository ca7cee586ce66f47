#pragma once

#include <QHash>
#include <QHostAddress>
#include <QString>
#include <optional>

namespace vserver {

// How many change-feed sockets the clients hold, against three caps: sockets in all (what the
// hosted service allows a project, which answers "Too many connected users"), sockets from one
// address (clientAddressKey), and sockets holding channels joined with one account session's
// tokens. The first two
// are asked at the handshake, the last at a join.
class RealtimeQuota {
public:
    struct Limits {
        int sockets = 0;
        int socketsPerAddress = 0;
        int socketsPerSession = 0;
    };

    explicit RealtimeQuota(Limits limits)
        : m_limits(limits)
    {
    }

    // Why one more socket from this address must be refused, if it must.
    std::optional<QString> refusal(const QHostAddress &address) const;
    void socketOpened(const QHostAddress &address);
    void socketClosed(const QHostAddress &address);

    // Whether a socket that holds no channel of this session yet may join one.
    bool mayHoldSession(const QString &session) const;
    void sessionHeld(const QString &session);
    void sessionReleased(const QString &session);

private:
    Limits m_limits;
    int m_sockets = 0;
    QHash<QString, int> m_perAddress;
    QHash<QString, int> m_perSession;
};

} // namespace vserver
