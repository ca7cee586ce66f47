/*
 * Nests write transactions on one connection through a shared depth counter: the scope that finds
 * depth 0 begins a real transaction, and deeper ones set savepoints named after their level. Each
 * scope keeps the change queue's mark from its start, so a rollback drops what was queued since.
 * ReadSnapshot is a separate, optional read transaction that leaves the counter alone.
 */
#include "storage/store_transaction.h"

#include "storage/change_queue.h"
#include "storage/sql_dialect.h"

#include <QSqlError>
#include <QSqlQuery>

namespace vserver {

WriteScope::WriteScope(Database &db, int &depth, ChangeQueue &changes)
    : m_db(db)
    , m_depth(depth)
    , m_changes(changes)
    , m_level(depth)
    , m_changesMark(changes.mark())
{
    if (m_level == 0)
        m_open = m_db.transaction();
    else
        m_open = exec(QStringLiteral("SAVEPOINT velora_sp_%1").arg(m_level));
    if (m_open)
        ++m_depth;
}

WriteScope::~WriteScope()
{
    if (m_open)
        rollback();
}

std::optional<StoreError> WriteScope::commit()
{
    // Cleared first, so that the destructor does not roll back a scope that has already ended,
    // even when the commit below fails.
    m_open = false;
    --m_depth;
    if (m_level > 0) {
        exec(QStringLiteral("RELEASE SAVEPOINT velora_sp_%1").arg(m_level));
        return std::nullopt;
    }
    if (!m_db.commit()) {
        const QSqlError error = m_db.handle().lastError();
        m_db.rollback();
        m_changes.clear();
        return StoreError::database(error.text(), error.nativeErrorCode());
    }
    m_changes.publish();
    return std::nullopt;
}

void WriteScope::rollback()
{
    m_open = false;
    --m_depth;
    if (m_level > 0) {
        // ROLLBACK TO undoes the work but leaves the savepoint itself in place, so it is released
        // as well.
        exec(QStringLiteral("ROLLBACK TO SAVEPOINT velora_sp_%1").arg(m_level));
        exec(QStringLiteral("RELEASE SAVEPOINT velora_sp_%1").arg(m_level));
    } else {
        m_db.rollback();
    }
    m_changes.dropFrom(m_changesMark);
}

bool WriteScope::exec(const QString &sql)
{
    QSqlQuery q(m_db.handle());
    return q.exec(sql);
}

ReadSnapshot::ReadSnapshot(Database &db, bool wanted)
    : m_db(db)
{
    if (wanted)
        m_open = db.exec(SqlDialect(db.dialect()).beginReadSnapshot()).ok;
}

ReadSnapshot::~ReadSnapshot()
{
    if (m_open)
        m_db.exec(QStringLiteral("COMMIT")); // it wrote nothing: commit and rollback are one
}

} // namespace vserver
