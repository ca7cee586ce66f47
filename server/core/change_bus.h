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
// ended, its role changed, the account switched off or deleted.
class ChangeBus : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void publish(const RowChange &change) { emit changed(change); }
    void publishAccountChange(const QString &userId) { emit accountChanged(userId); }

signals:
    void changed(const vserver::RowChange &change);
    void accountChanged(const QString &userId);
};

} // namespace vserver
