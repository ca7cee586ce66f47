#include "storage/change_queue.h"

#include "core/velora_server.h"
#include "storage/table_catalog.h"

#include <QDateTime>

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
    const QString commitTimestamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
        QLatin1Char('Z');
    for (const PendingChange &p : pending) {
        RowChange change;
        change.table = p.table->name;
        change.type = p.type;
        change.record = p.record;
        change.oldRecord = p.oldRecord;
        change.columns = columnTypes(*p.table);
        change.commitTimestamp = commitTimestamp;
        m_ctx.changes.publish(change);
    }
}

} // namespace vserver
