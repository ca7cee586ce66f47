#include "storage/change_queue.h"

#include "core/velora_server.h"
#include "storage/table_catalog.h"

#include <QDateTime>
#include <QThread>

namespace vserver {

void ChangeQueue::queue(const TableDef *table, const QString &type, const QJsonObject &record,
                        const QJsonObject &oldRecord)
{
    if (m_ctx.changesFromDatabase)
        return;
    m_pending.append(PendingChange{table, type, record, oldRecord});
}

void ChangeQueue::publish()
{
    const QList<PendingChange> pending = std::move(m_pending);
    m_pending.clear();
    if (pending.isEmpty())
        return;
    const QString commitTimestamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
        QLatin1Char('Z');
    QList<RowChange> changes;
    changes.reserve(pending.size());
    for (const PendingChange &p : pending) {
        RowChange change;
        change.table = p.table->name;
        change.type = p.type;
        change.record = p.record;
        change.oldRecord = p.oldRecord;
        change.columns = columnTypes(*p.table);
        change.commitTimestamp = commitTimestamp;
        changes.append(std::move(change));
    }
    // A writer on a thread of its own hands its changes to the bus's thread, where its
    // subscribers live; they arrive there before anything the writer posts after its commit.
    ChangeBus &bus = m_ctx.changes;
    const auto publishAll = [&bus, changes] {
        for (const RowChange &change : changes)
            bus.publish(change);
    };
    if (QThread::currentThread() == bus.thread())
        publishAll();
    else
        QMetaObject::invokeMethod(&bus, publishAll, Qt::QueuedConnection);
}

} // namespace vserver
