#pragma once

#include <QObject>
#include <QSqlDriver>

namespace vserver {

struct ServerContext;

// Carries account changes between the servers of one PostgreSQL database, as the row changes
// travel: each change this server makes is sent with NOTIFY, and each one another server sent
// reaches this server's change bus, so that a sign-out, a switched-off or deleted account or a new
// password ends the change feeds that account holds on every server. Only the account id travels.
class AccountChangeRelay : public QObject {
    Q_OBJECT
public:
    explicit AccountChangeRelay(ServerContext &ctx, QObject *parent = nullptr);

    // Starts listening; false when the database cannot deliver notifications.
    bool start(QString *error);

private:
    void send(const QString &userId);
    void onNotification(const QString &name, QSqlDriver::NotificationSource source, const QVariant &payload);

    ServerContext &m_ctx;
};

} // namespace vserver
