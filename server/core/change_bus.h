#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

namespace vserver {

// One committed row change, as the change feeds deliver it.
struct RowChange {
    QString schema = QStringLiteral("public");
    QString table;
    QString type;            // INSERT, UPDATE or DELETE
    QJsonObject record;      // new row (INSERT, UPDATE)
    QJsonObject oldRecord;   // primary key, or the whole old row when known (UPDATE, DELETE)
    QJsonArray columns;      // [{"name":…, "type":…}] in column order
    QString commitTimestamp; // UTC, milliseconds, 'Z'
};

// Every insert, update and delete the server makes is published here exactly once;
// the change feeds subscribe to it. So is every change to an account's rights: its sessions
// ended, its role changed, the account switched off or deleted, whether this server made it or
// another one on the same database did (AccountChangeRelay).
class ChangeBus : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void publish(const RowChange &change) { emit changed(change); }
    // A change this server made.
    void publishAccountChange(const QString &userId)
    {
        emit accountChanged(userId);
        emit accountChangedHere(userId);
    }
    // A change another server made, as it reached this one.
    void receiveAccountChange(const QString &userId) { emit accountChanged(userId); }

signals:
    void changed(const vserver::RowChange &change);
    void accountChanged(const QString &userId);     // made here or elsewhere
    void accountChangedHere(const QString &userId); // made here, for the other servers to hear of
};

} // namespace vserver
