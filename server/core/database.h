#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

namespace vserver {

class StatementCache;

// Outcome of one SQL statement.
struct SqlResult {
    bool ok = true;
    QString error;    // the driver's text
    QString sqlState; // SQLSTATE on PostgreSQL, empty on SQLite
    QStringList columns;
    QList<QVariantList> rows;
    int rowsAffected = 0;
};

// One connection to SQLite or PostgreSQL through QtSql. Every value is bound as a
// parameter (positional '?'); callers never splice values into SQL text. A statement with
// parameters is prepared once on the connection and kept for its next use.
class Database {
public:
    enum class Dialect { Sqlite, Postgres };

    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // An SQLite file at sqlitePath, or PostgreSQL when postgresUrl (postgres://user:pw@host:port/db) is set.
    static std::unique_ptr<Database> open(const QString &sqlitePath, const QString &postgresUrl,
                                          QString *error);
    // Whether postgresUrl has the form open() takes; the reason in *error when not.
    static bool isPostgresUrl(const QString &postgresUrl, QString *error);

    Dialect dialect() const { return m_dialect; }
    bool isPostgres() const { return m_dialect == Dialect::Postgres; }
    QSqlDatabase &handle() { return m_db; }
    // The statements prepared on this connection, for every reader and writer that uses it.
    StatementCache &statements() { return *m_statements; }

    SqlResult exec(const QString &sql, const QVariantList &params = {});
    // Runs several statements separated by ';' (schema scripts); stops at the first failure.
    SqlResult execScript(const QString &script);

    bool transaction() { return m_db.transaction(); }
    bool commit() { return m_db.commit(); }
    bool rollback() { return m_db.rollback(); }

private:
    Database(QSqlDatabase db, Dialect dialect, QString connectionName);
    void configureSqliteCache(const QString &sqlitePath);

    QSqlDatabase m_db;
    Dialect m_dialect;
    QString m_connectionName;
    std::unique_ptr<StatementCache> m_statements; // goes before the connection closes
};

} // namespace vserver
