#pragma once

#include "core/velora_server.h"
#include "storage/change_queue.h"
#include "storage/filter_sql.h"
#include "storage/json_page.h"
#include "storage/order_history.h"
#include "storage/sql_dialect.h"
#include "storage/store_error.h"
#include "storage/stored_rows.h"
#include "storage/table_query.h"
#include "storage/value_codec.h"

#include <QJsonObject>
#include <QList>
#include <functional>
#include <optional>

namespace vserver {

class StatementCache;

// The one way the server reads and writes the market's tables (REST, admin functions,
// simulation, seeding). Every value is a bound parameter, every name comes from the catalogue,
// and every row a write touches is published on ctx.changes once, after its commit, unless
// the database publishes changes itself (ctx.changesFromDatabase).
//
// Errors come back as PostgREST reports them: PGRST205 (unknown table), 42703 (unknown column
// in a read), PGRST204 (unknown column in a write), 22P02/22007/22008/22003 (a value of the wrong
// type), 23502 (missing required value), 23505 (duplicate key).
class TableStore {
public:
    // Statements are kept in `cache`, by default the connection's own.
    explicit TableStore(ServerContext &ctx, StatementCache *cache = nullptr);
    // On another connection than the server's own, such as a reader's (ReaderPool): reads only,
    // since changes are published from the writer alone. The cache belongs to that connection.
    TableStore(ServerContext &ctx, Database &db, StatementCache *cache = nullptr);
    ~TableStore();

    using Page = JsonPage;
    struct Update {
        StoredRows before;
        StoredRows after; // row i of after is row i of before, changed
    };

    StoreResult<StoredRows> select(const QString &table, const TableQuery &query = {});
    // The fast read behind GET: JSON text straight from the cursor.
    StoreResult<Page> selectJson(const QString &table, const TableQuery &query, bool countTotal);
    StoreResult<qint64> count(const QString &table, const QList<RowFilter> &filters,
                              const QList<FilterAlternatives> &anyOf = {});

    // Inserts the rows; a key a row leaves out takes the column's default.
    StoreResult<StoredRows> insert(const QString &table, const QList<QJsonObject> &rows);
    // Inserts, or, for rows whose primary key exists, updates the columns given (or leaves the
    // row alone with ignoreDuplicates).
    StoreResult<StoredRows> upsert(const QString &table, const QList<QJsonObject> &rows,
                                   bool ignoreDuplicates = false);
    // Sets the patch's columns on the rows the filters (and order/limit/offset) pick.
    StoreResult<Update> update(const QString &table, const TableQuery &where, const QJsonObject &patch);
    StoreResult<StoredRows> remove(const QString &table, const TableQuery &where);

    // Whose writes these are: the signed-in account a request carries, or none (the server
    // itself, the service-role key). The order history names it.
    void setActor(const QString &accountId) { m_actorId = accountId; }
    // Off only for rows that stand for the time before the history began (the demo seed's
    // past), which no line could tell truly.
    void setRecordsHistory(bool records) { m_recordsHistory = records; }

    // Runs work in one transaction: committed when it returns true, rolled back otherwise.
    // Writes made through this store inside it publish their changes after the commit.
    bool transaction(const std::function<bool()> &work, QString *error = nullptr);

    // The table, or PGRST205.
    StoreResult<const TableDef *> table(const QString &name) const;

private:
    std::optional<StoreError> prepareRow(const TableDef &table, const QJsonObject &row,
                                         const QList<int> &columns, QVariantList *values,
                                         QList<bool> *given) const;
    QList<int> writeColumns(const TableDef &table, const QList<QJsonObject> &rows, StoreError *error) const;
    QString returningList(const TableDef &table) const;

    // Runs one statement; rows come back as JSON cells of `columns` when there is a result.
    std::optional<StoreError> run(const QString &sql, const QVariantList &params, const TableDef *table,
                                  const QList<int> &columns, StoredRows *rows);
    StoreResult<StoredRows> insertRows(const TableDef &table, const QList<QJsonObject> &rows, bool upsert,
                                       bool ignoreDuplicates);
    StoreError duplicateKeyError(const TableDef &table, const QList<QJsonObject> &rows);
    // Writes the order history's lines about these changes, inside the write's transaction.
    std::optional<StoreError> recordHistory(const TableDef &table,
                                            const QList<OrderHistory::RowChange> &changes);

    Database &m_db;
    StatementCache *m_cache;
    ValueCodec m_codec;
    SqlDialect m_dialect;
    FilterSql m_filters;
    int m_depth = 0; // transaction levels open (WriteScope)
    QString m_actorId;
    bool m_recordsHistory;
    ChangeQueue m_changes;
};

} // namespace vserver
