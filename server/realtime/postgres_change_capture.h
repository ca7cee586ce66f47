#pragma once

#include "core/change_bus.h"
#include "core/database.h"

#include <QList>
#include <QObject>
#include <QSqlDriver>
#include <QTimer>

namespace vserver {

struct ServerContext;

// On PostgreSQL, every committed change of a catalogue table, whoever made it (this server,
// psql, another program), reaches the change bus. Triggers log each row change and NOTIFY its
// log id; the server LISTENs, reads the logged row and publishes it. Only the id travels in the
// notification, which keeps it far below NOTIFY's 8000-byte payload limit whatever the row holds.
class PostgresChangeCapture : public QObject {
    Q_OBJECT
public:
    // Creates the change log, its trigger function and one trigger per catalogue table.
    static bool install(Database &db, QString *error);

    explicit PostgresChangeCapture(ServerContext &ctx, QObject *parent = nullptr);

    // Starts listening; false when the driver cannot deliver notifications.
    bool start(QString *error);

private:
    void onNotification(const QString &name, QSqlDriver::NotificationSource source, const QVariant &payload);
    void publishPending();
    void publish(const QList<qint64> &ids, const SqlResult &logged);
    void prune();

    ServerContext &m_ctx;
    QList<qint64> m_pending; // log ids in the order their commits were notified
    bool m_reading = false;  // a read of logged changes is under way
    QTimer m_pruneTimer;
};

} // namespace vserver
