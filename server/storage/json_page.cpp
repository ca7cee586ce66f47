/*
 * Reads rows as the text of one JSON array plus a row count, by a separate route for each
 * database. PostgreSQL gets the query wrapped in an aggregate and returns the finished text; on
 * SQLite the statement is stepped here and each cell is appended straight to the page's buffer.
 * Both routes use a statement from the cache when it gives one and prepare their own otherwise.
 * After an error the page may hold a partial array.
 */
#include "storage/json_page.h"

#include "storage/json_text.h"
#include "storage/sqlite_rows.h"
#include "storage/statement_cache.h"
#include "storage/value_codec.h"

#include <QSqlError>
#include <QSqlQuery>
#include <memory>

namespace vserver {

std::optional<StoreError> JsonPageReader::read(const TableDef &table, const QList<int> &columns,
                                               const QStringList &keys, const QString &sql,
                                               const QVariantList &params, JsonPage *page) const
{
    if (m_db.isPostgres())
        return readPostgres(sql, params, page);
    return readSqlite(table, columns, keys, sql, params, page);
}

std::optional<StoreError> JsonPageReader::readPostgres(const QString &sql, const QVariantList &params,
                                                       JsonPage *page) const
{
    // As PostgREST asks it: the database renders the page as one text, and renders only the
    // rows past ORDER BY and LIMIT.
    const QString outer =
        QStringLiteral("SELECT coalesce(json_agg(_rows), '[]')::text, count(*) FROM (%1) _rows").arg(sql);
    // Declared at function level because q may point to it until the end.
    QSqlQuery local(m_db.handle());
    QSqlQuery *q = m_cache ? m_cache->prepared(outer) : nullptr;
    if (!q) {
        local.setForwardOnly(true);
        if (!local.prepare(outer)) {
            const QSqlError e = local.lastError();
            return StoreError::database(e.databaseText(), e.nativeErrorCode());
        }
        q = &local;
    }
    for (int i = 0; i < params.size(); ++i)
        q->bindValue(i, params.at(i));
    // An aggregate without GROUP BY yields one row even when the page is empty ('[]' and 0), so a
    // missing row counts as a failure too.
    if (!q->exec() || !q->next()) {
        const QSqlError e = q->lastError();
        q->finish();
        return StoreError::database(e.databaseText(), e.nativeErrorCode());
    }
    page->json = q->value(0).toString().toUtf8();
    page->rows = q->value(1).toLongLong();
    q->finish();
    return std::nullopt;
}

std::optional<StoreError> JsonPageReader::readSqlite(const TableDef &table, const QList<int> &columns,
                                                     const QStringList &keys, const QString &sql,
                                                     const QVariantList &params, JsonPage *page) const
{
    // Keys are escaped once for the whole page: id becomes "id": with its quotes and colon. They
    // pair with the columns by position, so both lists need the same order and length.
    QByteArrayList keyPrefixes;
    for (const QString &key : keys) {
        QByteArray prefix;
        json_text::appendString(prefix, key);
        keyPrefixes.append(prefix + ':');
    }
    // The text is appended and the separator depends on page->rows, so the page has to come in
    // empty with a count of 0.
    QByteArray &out = page->json;
    out.reserve(4096);
    out.append('[');
    const int n = int(columns.size());
    QString error;
    sqlite3_stmt *statement = m_cache ? m_cache->sqlitePrepared(sql, &error) : nullptr;
    // Owns only a statement prepared here, finalizing it on every return; a cached one stays with
    // the cache.
    std::unique_ptr<sqlite3_stmt, void (*)(sqlite3_stmt *)> own(nullptr, &SqliteRows::finalize);
    if (!statement && error.isEmpty()) {
        if (sqlite3 *db = SqliteRows::connectionOf(m_db.handle()))
            own.reset(statement = SqliteRows::prepare(db, sql, &error));
    }
    if (!statement)
        return StoreError::database(error, {});
    const bool ok = SqliteRows::run(
        statement, params,
        [&](const SqliteRows::Row &row) {
            // The separator json_agg puts between rows, so both databases lay out a page alike.
            if (page->rows > 0)
                out.append(", \n ");
            out.append('{');
            for (int i = 0; i < n; ++i) {
                if (i > 0)
                    out.append(',');
                out.append(keyPrefixes.at(i));
                // i is the cell's place in the result, columns.at(i) its place in the table: with
                // columns {0, 3}, cell 1 is rendered as table column 3.
                ValueCodec::appendSqliteCell(out, table.columns.at(columns.at(i)), row, i);
            }
            out.append('}');
            ++page->rows;
        },
        &error);
    if (!ok)
        return StoreError::database(error, {});
    out.append(']');
    return std::nullopt;
}

} // namespace vserver
