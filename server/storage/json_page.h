#pragma once

#include "core/database.h"
#include "storage/store_error.h"
#include "storage/table_catalog.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QVariantList>
#include <optional>

namespace vserver {

class StatementCache;

// Rows of a read as one JSON array, PostgREST's layout.
struct JsonPage {
    QByteArray json;
    qsizetype rows = 0;
    std::optional<qint64> total; // all matching rows, when asked for
};

// Runs a read and renders its rows as a JSON page without a row object in between. On PostgreSQL
// the database renders the page, as PostgREST has it do; on SQLite it is written from the stored
// UTF-8, each key once.
class JsonPageReader {
public:
    JsonPageReader(Database &db, StatementCache *cache)
        : m_db(db)
        , m_cache(cache)
    {
    }

    // sql selects the table's `columns`, which the page names `keys` (PostgreSQL: sql names them
    // so itself); the page's total is left as it is.
    std::optional<StoreError> read(const TableDef &table, const QList<int> &columns, const QStringList &keys,
                                   const QString &sql, const QVariantList &params, JsonPage *page) const;

private:
    std::optional<StoreError> readPostgres(const QString &sql, const QVariantList &params,
                                           JsonPage *page) const;
    std::optional<StoreError> readSqlite(const TableDef &table, const QList<int> &columns,
                                         const QStringList &keys, const QString &sql,
                                         const QVariantList &params, JsonPage *page) const;

    Database &m_db;
    StatementCache *m_cache;
};

} // namespace vserver
