#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <memory>

struct sqlite3_stmt;

namespace vserver {

// Prepared statements kept for reuse on one connection. On PostgreSQL a fresh statement costs
// a PREPARE and a DEALLOCATE round trip besides the EXECUTE; hot reads are prepared once.
class StatementCache {
public:
    explicit StatementCache(QSqlDatabase db)
        : m_db(std::move(db))
    {
    }
    ~StatementCache() { clear(); }

    // The prepared statement for this SQL text, or nullptr when it does not prepare.
    QSqlQuery *prepared(const QString &sql);
    // The same for SQLite's own statements (see SqliteRows); *error says why one did not prepare.
    sqlite3_stmt *sqlitePrepared(const QString &sql, QString *error);
    void clear();

private:
    static constexpr int kMaxStatements = 256;
    QSqlDatabase m_db;
    QHash<QString, std::shared_ptr<QSqlQuery>> m_queries;
    QHash<QString, sqlite3_stmt *> m_sqliteStatements;
};

} // namespace vserver
