/*
 * Keeps prepared statements by SQL text in two separate tables, one of Qt queries and one of raw
 * SQLite statements, both on the same connection. The returned pointers stay owned by the cache.
 */
#include "storage/statement_cache.h"

#include "storage/sqlite_rows.h"

namespace vserver {

QSqlQuery *StatementCache::prepared(const QString &sql)
{
    auto it = m_queries.find(sql);
    if (it != m_queries.end())
        return it->get();
    // A full table is emptied whole, which ends the life of pointers handed out before.
    if (m_queries.size() >= kMaxStatements)
        m_queries.clear();
    auto query = std::make_shared<QSqlQuery>(m_db);
    query->setForwardOnly(true);
    if (!query->prepare(sql))
        return nullptr;
    return m_queries.insert(sql, std::move(query))->get();
}

sqlite3_stmt *StatementCache::sqlitePrepared(const QString &sql, QString *error)
{
    if (sqlite3_stmt *cached = m_sqliteStatements.value(sql))
        return cached;
    // This clears the Qt queries too, unlike the limit in prepared.
    if (m_sqliteStatements.size() >= kMaxStatements)
        clear();
    sqlite3 *db = SqliteRows::connectionOf(m_db);
    sqlite3_stmt *statement = db ? SqliteRows::prepare(db, sql, error) : nullptr;
    if (statement)
        m_sqliteStatements.insert(sql, statement);
    return statement;
}

void StatementCache::clear()
{
    m_queries.clear();
    for (sqlite3_stmt *statement : std::as_const(m_sqliteStatements))
        SqliteRows::finalize(statement);
    m_sqliteStatements.clear();
}

} // namespace vserver
