#include "core/database.h"

#include "core/text_patterns.h"
#include "storage/statement_cache.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <QUuid>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vserver {

namespace {

// The database holds password hashes and customers' phone numbers: its files are the owner's
// alone, whatever the umask. The file is made 0600 before SQLite opens it, since SQLite gives
// its -wal and -shm files the mode of the database; files from an earlier run are tightened.
bool makePrivate(const QString &path, QString *error)
{
    const QByteArray file = QFile::encodeName(path);
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || ::fchmod(fd, 0600) != 0) {
        if (fd >= 0)
            ::close(fd);
        *error = QStringLiteral("cannot create %1 for the owner alone").arg(path);
        return false;
    }
    ::close(fd);
    for (const char *suffix : {"-wal", "-shm", "-journal"})
        ::chmod((file + suffix).constData(), 0600);
    return true;
}

} // namespace

Database::Database(QSqlDatabase db, Dialect dialect, QString connectionName)
    : m_db(std::move(db))
    , m_dialect(dialect)
    , m_connectionName(std::move(connectionName))
    , m_statements(std::make_unique<StatementCache>(m_db))
{
}

Database::~Database()
{
    m_statements.reset();
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

std::unique_ptr<Database> Database::open(const QString &sqlitePath, const QString &postgresUrl,
                                         QString *error)
{
    // Several servers may live in one test process: every one gets its own connection.
    const QString name = QStringLiteral("velora-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QSqlDatabase db;
    Dialect dialect = Dialect::Sqlite;
    if (!postgresUrl.isEmpty()) {
        if (!isPostgresUrl(postgresUrl, error))
            return {};
        const QUrl url(postgresUrl);
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(url.host().isEmpty() ? QStringLiteral("127.0.0.1") : url.host());
        db.setPort(url.port(5432));
        db.setUserName(url.userName());
        db.setPassword(url.password());
        db.setDatabaseName(url.path().mid(1));
        dialect = Dialect::Postgres;
    } else {
        if (!makePrivate(sqlitePath, error))
            return {};
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(sqlitePath);
    }
    if (!db.open()) {
        *error = db.lastError().text();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        return {};
    }
    std::unique_ptr<Database> result(new Database(db, dialect, name));
    if (dialect == Dialect::Sqlite) {
        result->exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        result->exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        result->exec(QStringLiteral("PRAGMA foreign_keys=ON"));
        result->configureSqliteCache(sqlitePath);
        const QVariant handle = result->m_db.driver()->handle();
        if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0 ||
            !TextPatterns::installOn(*static_cast<sqlite3 *const *>(handle.data()))) {
            *error = QStringLiteral("cannot add the pattern functions to SQLite");
            return {};
        }
    } else {
        result->exec(QStringLiteral("SET TIME ZONE 'UTC'"));
        // The schema is made with IF NOT EXISTS on every start; PostgreSQL notes each table that
        // is there already. Warnings and errors still come through.
        result->exec(QStringLiteral("SET client_min_messages TO WARNING"));
    }
    return result;
}

bool Database::isPostgresUrl(const QString &postgresUrl, QString *error)
{
    const QUrl url(postgresUrl);
    if (url.isValid() &&
        (url.scheme() == QLatin1String("postgres") || url.scheme() == QLatin1String("postgresql")))
        return true;
    *error = QStringLiteral("--database: not a postgres:// URL");
    return false;
}

void Database::configureSqliteCache(const QString &sqlitePath)
{
    // SQLite's default cache is 2 MB: a read over a larger file goes back to the kernel for nearly
    // every page, and the kernel ends up with more of the server's time than the server itself.
    // The whole file fits in the cache here, with room to grow, and is read through a memory map,
    // which costs address space rather than memory.
    constexpr qint64 leastCacheBytes = 64ll << 20;
    constexpr qint64 mapBytes = 4ll << 30;
    const qint64 fileBytes = QFileInfo(sqlitePath).size();
    const qint64 cacheBytes = std::max(leastCacheBytes, fileBytes * 2);
    exec(QStringLiteral("PRAGMA cache_size=-%1").arg(cacheBytes / 1024));
    exec(QStringLiteral("PRAGMA mmap_size=%1").arg(std::max(mapBytes, fileBytes * 2)));
    exec(QStringLiteral("PRAGMA temp_store=MEMORY"));
}

SqlResult Database::exec(const QString &sql, const QVariantList &params)
{
    SqlResult result;
    const auto fail = [&result](const QSqlQuery &query) {
        const QSqlError e = query.lastError();
        result.ok = false;
        result.error = e.databaseText().isEmpty() ? e.text() : e.databaseText();
        result.sqlState = e.nativeErrorCode();
    };
    QSqlQuery local(m_db);
    local.setForwardOnly(true);
    QSqlQuery *query = &local;
    // PostgreSQL cannot PREPARE DDL (CREATE TABLE, CREATE TRIGGER…): a statement without
    // parameters runs as it stands. One with parameters is prepared once: on PostgreSQL a fresh
    // one costs a PREPARE and a DEALLOCATE round trip besides its EXECUTE.
    if (!params.isEmpty()) {
        query = m_statements->prepared(sql);
        if (!query) {
            local.prepare(sql);
            fail(local);
            return result;
        }
        for (qsizetype i = 0; i < params.size(); ++i)
            query->bindValue(int(i), params.at(i));
    }
    if (!(params.isEmpty() ? query->exec(sql) : query->exec())) {
        fail(*query);
        query->finish();
        return result;
    }
    result.rowsAffected = query->numRowsAffected();
    if (query->isSelect()) {
        const QSqlRecord rec = query->record();
        for (int i = 0; i < rec.count(); ++i)
            result.columns << rec.fieldName(i);
        while (query->next()) {
            QVariantList row;
            row.reserve(rec.count());
            for (int i = 0; i < rec.count(); ++i)
                row << query->value(i);
            result.rows << row;
        }
    }
    // A kept statement lets go of its result (and, on SQLite, of its read of the database).
    query->finish();
    return result;
}

SqlResult Database::execScript(const QString &script)
{
    SqlResult last;
    const QStringList statements = script.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &statement : statements) {
        if (statement.trimmed().isEmpty())
            continue;
        last = exec(statement);
        if (!last.ok)
            return last;
    }
    return last;
}

} // namespace vserver
