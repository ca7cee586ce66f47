#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

namespace vserver {

struct ServerContext;
struct TableDef;

// The row changes of the writes in an open transaction, published on the change bus once it
// commits and dropped with the level that rolls them back. Nothing is queued while the database
// publishes its changes itself (ServerContext::changesFromDatabase).
class ChangeQueue {
public:
    explicit ChangeQueue(ServerContext &ctx)
        : m_ctx(ctx)
    {
    }

    void queue(const TableDef *table, const QString &type, const QJsonObject &record,
               const QJsonObject &oldRecord);

    // Where the changes of a savepoint begin, to drop them again.
    qsizetype mark() const { return m_pending.size(); }
    void dropFrom(qsizetype mark) { m_pending.resize(mark); }
    void clear() { m_pending.clear(); }

    // Publishes every queued change with one commit time, and empties the queue.
    void publish();

private:
    struct PendingChange {
        const TableDef *table;
        QString type;
        QJsonObject record;
        QJsonObject oldRecord;
    };

    ServerContext &m_ctx;
    QList<PendingChange> m_pending;
};

} // namespace vserver
