/*
 * Turns reads, counts, inserts, upserts, updates and deletes on catalogued tables into SQL with
 * bound parameters, and gives back rows or a StoreError. A request finds its table, has m_filters
 * and m_codec turn names and values into SQL text and parameters, and executes through run(), or
 * through JsonPageReader for a page of JSON. Writes queue their changes and, for a followed table,
 * add history lines inside the same WriteScope, so an early return before the commit undoes them
 * together. Parameters are bound by position, so they must be appended in the order of their
 * placeholders.
 */
#include "storage/table_store.h"

#include "storage/json_page.h"
#include "storage/json_text.h"
#include "storage/statement_cache.h"
#include "storage/store_transaction.h"
#include "storage/table_errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

namespace vserver {

namespace {

// Bound values per statement. Far under the databases' limits: Qt's SQLite driver looks each
// parameter up by position in a list, so binding grows with the square of the count.
constexpr int kMaxParamsPerStatement = 1000;

// A cell is a bare JSON value such as "abc" or 7, while a JSON document is read here as an array
// or object. The brackets make it [7], and the first element is the value.
QJsonValue parseCell(const QByteArray &cell)
{
    return QJsonDocument::fromJson("[" + cell + "]").array().at(0);
}

// Gives 0, 1, 2… up to the last column, so that a cell's position in a full row equals its
// column's index in the table.
QList<int> allColumns(const TableDef &table)
{
    QList<int> columns;
    for (int i = 0; i < table.columns.size(); ++i)
        columns.append(i);
    return columns;
}

} // namespace

TableStore::TableStore(ServerContext &ctx, StatementCache *cache)
    : TableStore(ctx, *ctx.db, cache)
{
}

// Without a cache of the caller's, the store uses the one that belongs to the database. The
// history flag is read from the context here and not looked at again, so the schema step has to
// come first.
TableStore::TableStore(ServerContext &ctx, Database &db, StatementCache *cache)
    : m_db(db)
    , m_cache(cache ? cache : &db.statements())
    , m_codec(db.dialect())
    , m_dialect(db.dialect())
    , m_filters(db.dialect())
    , m_recordsHistory(!ctx.historyFromDatabase)
    , m_changes(ctx)
{
}

TableStore::~TableStore() = default;

StoreResult<const TableDef *> TableStore::table(const QString &name) const
{
    const TableDef *def = TableCatalog::instance().table(name);
    if (!def)
        return table_errors::unknownTable(name);
    return def;
}

// Lists the columns in the same order as allColumns(). run() matches result columns to definitions
// by position, so the two must stay in step.
QString TableStore::returningList(const TableDef &table) const
{
    QStringList exprs;
    for (const ColumnDef &c : table.columns)
        exprs.append(m_codec.selectExpression(c));
    return exprs.join(QStringLiteral(", "));
}

// Executes one statement, and returns nothing on success. Entry i of columns is the table index of
// result column i, and tells the codec how to render that value. A caller that wants no rows may
// pass a null rows, and then table is not read either. Rows are appended, so several statements
// can fill one StoredRows.
std::optional<StoreError> TableStore::run(const QString &sql, const QVariantList &params,
                                          const TableDef *table, const QList<int> &columns, StoredRows *rows)
{
    QSqlQuery local(m_db.handle());
    // A null from the cache means that the statement did not prepare there. Preparing it again on
    // a local query yields either a usable statement or the error to report.
    QSqlQuery *q = m_cache ? m_cache->prepared(sql) : nullptr;
    if (!q) {
        // Has to be set before the statement is prepared. The rows are read once from first to
        // last, so the driver need not keep those already passed.
        local.setForwardOnly(true);
        if (!local.prepare(sql)) {
            const QSqlError e = local.lastError();
            return StoreError::database(e.databaseText().isEmpty() ? e.text() : e.databaseText(),
                                        e.nativeErrorCode());
        }
        q = &local;
    }
    for (int i = 0; i < params.size(); ++i)
        q->bindValue(i, params.at(i));
    if (!q->exec()) {
        const QSqlError e = q->lastError();
        const QString text = e.databaseText().isEmpty() ? e.text() : e.databaseText();
        // Gives both databases the same codes; insert() and update() depend on it when they look
        // for "23505".
        const QString sqlState = m_dialect.sqlState(e.nativeErrorCode(), text);
        q->finish();
        return StoreError::database(text, sqlState);
    }
    if (rows) {
        while (q->next()) {
            QByteArrayList cells;
            cells.reserve(columns.size());
            for (int i = 0; i < columns.size(); ++i) {
                QByteArray cell;
                m_codec.appendCell(cell, table->columns.at(columns.at(i)), q->value(i));
                cells.append(std::move(cell));
            }
            rows->append(std::move(cells));
        }
    }
    // Ends the result but keeps the statement prepared, so that a cached one can run again and an
    // SQLite read does not keep its lock.
    q->finish();
    return std::nullopt;
}

StoreResult<StoredRows> TableStore::select(const QString &tableName, const TableQuery &query)
{
    const auto found = table(tableName);
    if (!found.ok())
        return found.error();
    const TableDef &t = *found.value();
    // Must come before the columns are looked up: the indexes found below go to columns.at()
    // without a test for -1.
    if (auto error = m_filters.checkSelect(t, query.select))
        return *error;
    QList<int> columns;
    if (query.select.isEmpty()) {
        columns = allColumns(t);
    } else {
        for (const SelectItem &item : query.select) {
            const int index = t.columnIndex(item.column);
            // A column selected twice under different aliases is fetched once; the aliases are
            // applied later, when StoredRows writes its JSON.
            if (!columns.contains(index))
                columns.append(index);
        }
    }
    QStringList exprs;
    for (int index : columns)
        exprs.append(m_codec.selectExpression(t.columns.at(index)));
    // The inner query keeps every column, so the rendering expressions wrapped around it can read
    // whichever they need.
    QString sql = QStringLiteral("SELECT * FROM %1").arg(ValueCodec::quoted(t.name));
    QVariantList params;
    if (auto error = m_filters.where(t, query.filters, &sql, &params, query.anyOf))
        return *error;
    if (auto error = m_filters.order(t, query.order, &sql))
        return *error;
    // A limit of 10 with an offset of 20 gives " LIMIT ? OFFSET ?" with 10 and 20 bound after the
    // filters' values. An offset alone needs the dialect's help, because SQLite's grammar has no
    // OFFSET without a LIMIT.
    if (query.limit) {
        sql += QStringLiteral(" LIMIT ?");
        params.append(QVariant(*query.limit));
    } else if (query.offset > 0) {
        sql += m_dialect.offsetWithoutLimit();
    }
    if (query.offset > 0) {
        sql += QStringLiteral(" OFFSET ?");
        params.append(QVariant(query.offset));
    }
    // Rendered outside, so that only the rows past ORDER BY and LIMIT are rendered.
    sql = QStringLiteral("SELECT %1 FROM (%2) _rows").arg(exprs.join(QStringLiteral(", ")), sql);
    StoredRows rows(&t, columns);
    if (auto error = run(sql, params, &t, columns, &rows))
        return *error;
    return rows;
}

// Reads a page as JSON without building StoredRows. Columns and keys are parallel lists: entry i
// of one is the source of the value, and entry i of the other its name in the reply. Unlike in
// select(), a column asked for twice therefore stays in both lists twice.
StoreResult<TableStore::Page> TableStore::selectJson(const QString &tableName, const TableQuery &query,
                                                     bool countTotal)
{
    const auto found = table(tableName);
    if (!found.ok())
        return found.error();
    const TableDef &t = *found.value();
    if (auto error = m_filters.checkSelect(t, query.select))
        return *error;

    QList<int> columns;
    QStringList keys;
    if (query.select.isEmpty()) {
        columns = allColumns(t);
        for (const ColumnDef &c : t.columns)
            keys.append(c.name);
    } else {
        for (const SelectItem &item : query.select) {
            columns.append(t.columnIndex(item.column));
            keys.append(item.key());
        }
    }
    const bool postgres = m_db.isPostgres();
    QStringList picked;
    // PostgreSQL gets the reply's key as a column alias, so status renamed to state is picked as
    // status AS state. On SQLite the column is picked under its own name, and the key reaches the
    // reader through the keys list alone.
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const QString &column = t.columns.at(columns.at(i)).name;
        picked.append(postgres && keys.at(i) != column ? ValueCodec::quoted(column) + QStringLiteral(" AS ") +
                                                             ValueCodec::quoted(keys.at(i))
                                                       : ValueCodec::quoted(column));
    }
    QString sql = QStringLiteral("SELECT %1 FROM %2")
                      .arg(picked.join(QStringLiteral(", ")), ValueCodec::quoted(t.name));
    QVariantList params;
    if (auto error = m_filters.where(t, query.filters, &sql, &params, query.anyOf))
        return *error;
    if (auto error = m_filters.order(t, query.order, &sql))
        return *error;
    // Both places are written whether or not the query limits anything, with the largest 64-bit
    // number standing for no limit. Pages that differ only in limit and offset share one statement
    // text, and with it one cached statement.
    sql += QStringLiteral(" LIMIT ? OFFSET ?");
    params.append(QVariant(query.limit.value_or(INT64_MAX)));
    params.append(QVariant(query.offset));

    Page page;
    // Not within a write's transaction, which sees its own rows already.
    const ReadSnapshot snapshot(m_db, countTotal && m_depth == 0);
    // The snapshot lives until the function returns, so the page read below falls inside it too.
    // The total leaves out limit and offset: 45 matching rows read 10 at a time still report 45.
    if (countTotal) {
        const auto total = count(tableName, query.filters, query.anyOf);
        if (!total.ok())
            return total.error();
        page.total = total.value();
    }

    if (auto error = JsonPageReader(m_db, m_cache).read(t, columns, keys, sql, params, &page))
        return *error;
    return page;
}

StoreResult<qint64> TableStore::count(const QString &tableName, const QList<RowFilter> &filters,
                                      const QList<FilterAlternatives> &anyOf)
{
    const auto found = table(tableName);
    if (!found.ok())
        return found.error();
    const TableDef &t = *found.value();
    QString sql = QStringLiteral("SELECT count(*) FROM %1").arg(ValueCodec::quoted(t.name));
    QVariantList params;
    if (auto error = m_filters.where(t, filters, &sql, &params, anyOf))
        return *error;
    // A made-up table with a single int8 column, which lets run() and StoredRows carry the number
    // like any other row.
    static const TableDef counter{
        QStringLiteral("count"),
        {ColumnDef{QStringLiteral("count"), ColumnType::Int8, false, ColumnDefault::None, {}}},
        0};
    StoredRows rows(&counter, {0});
    if (auto error = run(sql, params, &counter, {0}, &rows))
        return *error;
    // The cell is JSON text, so a count of 42 arrives as the characters "42" and is parsed back.
    return rows.isEmpty() ? qint64(0) : rows.cell(0, QStringLiteral("count")).toLongLong();
}

// Collects the columns that at least one row names, in table order. The rows {"status": …} and
// {"notes": …} give both columns, and prepareRow() marks the gap in each. An empty list means
// failure with *error filled in, since a success has at least one column.
QList<int> TableStore::writeColumns(const TableDef &table, const QList<QJsonObject> &rows,
                                    StoreError *error) const
{
    QSet<int> used;
    for (const QJsonObject &row : rows) {
        for (auto it = row.begin(); it != row.end(); ++it) {
            const int index = table.columnIndex(it.key());
            if (index < 0) {
                *error = table_errors::unknownWriteColumn(table, it.key());
                return {};
            }
            used.insert(index);
        }
    }
    QList<int> columns;
    for (int i = 0; i < table.columns.size(); ++i) {
        if (used.contains(i))
            columns.append(i);
    }
    // Reached when no row names a column, as with the single row {}. An INSERT needs something to
    // list, and an empty result would be taken for an error.
    if (columns.isEmpty())
        columns.append(table.primaryKey); // every value from its default
    return columns;
}

// Appends one entry to given for each column, but a value only for those the row holds. With the
// columns status and notes, the row {"notes": "x"} adds false, true to given and just "x" to
// values. The caller writes a placeholder for each true, which keeps placeholders and values in
// step.
std::optional<StoreError> TableStore::prepareRow(const TableDef &table, const QJsonObject &row,
                                                 const QList<int> &columns, QVariantList *values,
                                                 QList<bool> *given) const
{
    for (int index : columns) {
        const ColumnDef &column = table.columns.at(index);
        const auto it = row.constFind(column.name);
        if (it == row.constEnd()) {
            if (column.notNull && column.defaultKind == ColumnDefault::None)
                return table_errors::notNullViolation(table, column);
            given->append(false);
            continue;
        }
        // An explicit null does not fall back on the column's default: it is refused here, or
        // stored as null where the column allows it.
        if (column.notNull && it->isNull())
            return table_errors::notNullViolation(table, column);
        StoreError error;
        const auto bound = m_codec.fromJson(column, *it, &error);
        if (!bound)
            return error;
        values->append(*bound);
        given->append(true);
    }
    return std::nullopt;
}

StoreResult<StoredRows> TableStore::insert(const QString &tableName, const QList<QJsonObject> &rows)
{
    const auto found = table(tableName);
    if (!found.ok())
        return found.error();
    auto result = insertRows(*found.value(), rows, false, false);
    // By now insertRows() has returned and its scope, if it had one, is rolled back. PostgreSQL
    // refuses further statements in a failed transaction, so the search for the taken key could
    // not run any earlier.
    if (!result.ok() && result.error().code == QLatin1String("23505"))
        return duplicateKeyError(*found.value(), rows);
    return result;
}

// Settles a clash on the primary key by updating the stored row, or by leaving it alone when
// ignoreDuplicates is set. Rows left alone are missing from the result, because RETURNING gives
// back only rows that were written.
StoreResult<StoredRows> TableStore::upsert(const QString &tableName, const QList<QJsonObject> &rows,
                                           bool ignoreDuplicates)
{
    const auto found = table(tableName);
    if (!found.ok())
        return found.error();
    return insertRows(*found.value(), rows, true, ignoreDuplicates);
}

// The common path of insert(), upsert() and the history lines. It checks the columns, opens a
// scope if one is needed, notes which keys an upsert will meet, writes the rows in batches, then
// queues changes and history from what the database returned. An error on the way returns without
// a commit, so earlier batches are undone with it.
StoreResult<StoredRows> TableStore::insertRows(const TableDef &t, const QList<QJsonObject> &rows, bool upsert,
                                               bool ignoreDuplicates)
{
    StoreError error;
    const QList<int> columns = writeColumns(t, rows, &error);
    if (columns.isEmpty())
        return error;
    // Catches a required column that no row names, before anything is sent. One that only some
    // rows leave out is found by prepareRow(), which looks at the listed columns alone.
    for (int i = 0; i < t.columns.size(); ++i) {
        const ColumnDef &column = t.columns.at(i);
        if (!rows.isEmpty() && !columns.contains(i) && column.notNull &&
            column.defaultKind == ColumnDefault::None)
            return table_errors::notNullViolation(t, column);
    }
    const QList<int> all = allColumns(t);
    StoredRows stored(&t, all);
    if (rows.isEmpty())
        return stored;

    // Thirteen columns allow 1000 / 13 = 76 rows in a statement, so 200 rows go out as 76, 76 and
    // 48. The lower bound of 1 keeps the loop below moving even for a table with more columns than
    // parameters.
    const qsizetype rowsPerStatement = qMax<qsizetype>(1, kMaxParamsPerStatement / columns.size());
    // One statement is a transaction of its own: a plain insert that takes one statement runs
    // without BEGIN and COMMIT, two round trips fewer on PostgreSQL. A table with a history writes
    // its lines in the same transaction as the rows.
    const bool oneStatement =
        !upsert && !OrderHistory::follows(t) && m_depth == 0 && rows.size() <= rowsPerStatement;
    std::optional<WriteScope> scope;
    if (!oneStatement) {
        scope.emplace(m_db, m_depth, m_changes);
        if (!scope->isOpen())
            return StoreError::database(m_db.handle().lastError().text(), {});
    }

    // Which keys exist already tells an upsert's updates from its inserts; the order history
    // compares those rows as they were.
    QSet<QByteArray> existing;
    QHash<QByteArray, QJsonObject> previous;
    const bool followed = OrderHistory::follows(t);
    const ColumnDef &pk = t.pk();
    if (upsert) {
        QVariantList keys;
        // A row without a key gets one from the column's default and has none to look up.
        for (const QJsonObject &row : rows) {
            if (!row.contains(pk.name))
                continue;
            const auto bound = m_codec.fromJson(pk, row.value(pk.name), &error);
            if (!bound)
                return error;
            keys.append(*bound);
        }
        for (qsizetype from = 0; from < keys.size(); from += kMaxParamsPerStatement) {
            const QVariantList chunk = keys.mid(from, kMaxParamsPerStatement);
            QStringList marks(chunk.size(), m_codec.placeholder(pk));
            const QList<int> fetched = followed ? all : QList<int>{t.primaryKey};
            const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 IN (%4)")
                                    .arg(followed ? returningList(t) : m_codec.selectExpression(pk),
                                         ValueCodec::quoted(t.name), ValueCodec::quoted(pk.name),
                                         marks.join(QStringLiteral(", ")));
            StoredRows found(&t, fetched);
            if (auto e = run(sql, chunk, &t, fetched, &found))
                return *e;
            for (qsizetype i = 0; i < found.size(); ++i) {
                // The key's JSON text serves as the hash key. Rows returned by the INSERT are
                // rendered by the same codec, so the texts can be compared directly.
                existing.insert(found.cell(i, pk.name));
                if (followed)
                    previous.insert(found.cell(i, pk.name), found.object(i));
            }
        }
    }

    QStringList names;
    for (int index : columns)
        names.append(ValueCodec::quoted(t.columns.at(index).name));
    QString conflict;
    if (upsert) {
        QStringList sets;
        // In ON CONFLICT, excluded stands for the row the insert proposed. The key is left out, as
        // it is equal on both sides already.
        for (int index : columns) {
            if (index != t.primaryKey) {
                const QString name = ValueCodec::quoted(t.columns.at(index).name);
                sets.append(name + QStringLiteral(" = excluded.") + name);
            }
        }
        // Rows that carry nothing but their key leave no column to set, and an empty SET list is
        // not valid SQL; DO NOTHING takes its place.
        conflict = QStringLiteral(" ON CONFLICT (%1) ").arg(ValueCodec::quoted(pk.name)) +
                   (ignoreDuplicates || sets.isEmpty()
                        ? QStringLiteral("DO NOTHING")
                        : QStringLiteral("DO UPDATE SET ") + sets.join(QStringLiteral(", ")));
    }
    const QString head = QStringLiteral("INSERT INTO %1 (%2) VALUES ")
                             .arg(ValueCodec::quoted(t.name), names.join(QStringLiteral(", ")));
    const QString tail = conflict + QStringLiteral(" RETURNING ") + returningList(t);

    for (qsizetype from = 0; from < rows.size(); from += rowsPerStatement) {
        QStringList tuples;
        QVariantList params;
        for (qsizetype r = from; r < qMin(rows.size(), from + rowsPerStatement); ++r) {
            QList<bool> given;
            if (auto e = prepareRow(t, rows.at(r), columns, &params, &given))
                return *e;
            QStringList cells;
            for (qsizetype c = 0; c < columns.size(); ++c) {
                const ColumnDef &column = t.columns.at(columns.at(c));
                cells.append(given.at(c) ? m_codec.placeholder(column) : m_dialect.defaultExpression(column));
            }
            tuples.append(QLatin1Char('(') + cells.join(QStringLiteral(", ")) + QLatin1Char(')'));
        }
        if (auto e = run(head + tuples.join(QStringLiteral(", ")) + tail, params, &t, all, &stored))
            return *e;
    }
    QList<OrderHistory::RowChange> changes;
    // Works from the returned rows, so defaults filled in by the database are included and
    // duplicates that were ignored queue nothing. An update reports only the old primary key to
    // the feed, while the history gets the whole earlier row.
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const bool updated = existing.contains(stored.cell(i, pk.name));
        const QJsonObject row = stored.object(i);
        m_changes.queue(&t, updated ? QStringLiteral("UPDATE") : QStringLiteral("INSERT"), row,
                        updated ? stored.primaryKey(i) : QJsonObject());
        if (followed) {
            changes.append(
                {updated ? std::optional(previous.value(stored.cell(i, pk.name))) : std::nullopt, row});
        }
    }
    // Runs before the commit, so a history line that cannot be written takes the rows down with
    // it. The lines go through insertRows() again, which finds the depth raised and uses a
    // savepoint.
    if (auto e = recordHistory(t, changes))
        return *e;
    // Without a scope the single statement has committed by itself, so its changes can go out now.
    // Otherwise commit() publishes them, and only at the outermost level.
    if (!scope)
        m_changes.publish();
    else if (auto e = scope->commit())
        return *e;
    return stored;
}

// Runs after the failed write, and looks the keys up one by one to say which was taken. If no row
// names a key that is found, the error goes out with null details.
StoreError TableStore::duplicateKeyError(const TableDef &t, const QList<QJsonObject> &rows)
{
    const ColumnDef &pk = t.pk();
    StoreError error = table_errors::duplicateKey(t);
    // Name the first key that is taken, by an earlier row of the same request or in the table.
    QSet<QString> seen;
    for (const QJsonObject &row : rows) {
        if (!row.contains(pk.name))
            continue;
        const QJsonValue value = row.value(pk.name);
        // A string key is shown without its JSON quotes; another value is shown as its JSON text,
        // so the number 7 gives "Key (id)=(7) already exists."
        const QString text = value.isString() ? value.toString() : QString::fromUtf8(json_text::jsonb(value));
        bool taken = seen.contains(text);
        if (!taken) {
            StoreError ignored;
            const auto bound = m_codec.fromJson(pk, value, &ignored);
            StoredRows found(&t, {t.primaryKey});
            const QString sql =
                QStringLiteral("SELECT %1 FROM %2 WHERE %1 = %3")
                    .arg(ValueCodec::quoted(pk.name), ValueCodec::quoted(t.name), m_codec.placeholder(pk));
            // run() returns an error or nothing, so !run(…) means success. A key that does not
            // bind or a lookup that fails counts as not taken, and the duplicate error is still
            // what the caller gets.
            taken = bound && !run(sql, {*bound}, &t, {t.primaryKey}, &found) && !found.isEmpty();
        }
        if (taken) {
            error.details = QStringLiteral("Key (%1)=(%2) already exists.").arg(pk.name, text);
            break;
        }
        seen.insert(text);
    }
    return error;
}

// Reads the matching rows first and then updates them by primary key instead of repeating the
// filter. The caller gets the rows before and after the change, and the patch may alter the very
// columns that the filter tests.
StoreResult<TableStore::Update> TableStore::update(const QString &tableName, const TableQuery &where,
                                                   const QJsonObject &patch)
{
    const auto found = table(tableName);
    if (!found.ok())
        return found.error();
    const TableDef &t = *found.value();
    const QList<int> all = allColumns(t);

    QStringList sets;
    QVariantList setParams;
    for (const ColumnDef &column : t.columns) {
        const auto it = patch.constFind(column.name);
        if (it == patch.constEnd())
            continue;
        if (column.notNull && it->isNull())
            return table_errors::notNullViolation(t, column);
        StoreError error;
        const auto bound = m_codec.fromJson(column, *it, &error);
        if (!bound)
            return error;
        setParams.append(*bound);
        sets.append(ValueCodec::quoted(column.name) + QStringLiteral(" = ") + m_codec.placeholder(column));
    }
    // The loop above walks the table's columns and so passes over names the table lacks; this one
    // walks the patch to refuse them.
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        if (t.columnIndex(it.key()) < 0)
            return table_errors::unknownWriteColumn(t, it.key());
    }

    // Built before the transaction opens, so a filter that is refused costs no BEGIN and ROLLBACK.
    QString scopeSql;
    QVariantList scopeParams;
    if (auto error = m_filters.writeScope(t, where, &scopeSql, &scopeParams))
        return *error;

    // The lambda gives the scope an end of its own: on failure it is rolled back before
    // duplicateKeyError() below sends its queries on the same connection.
    auto result = [&]() -> StoreResult<Update> {
        WriteScope scope(m_db, m_depth, m_changes);
        if (!scope.isOpen())
            return StoreError::database(m_db.handle().lastError().text(), {});
        Update update{StoredRows(&t, all), StoredRows(&t, all)};
        const QString select =
            QStringLiteral("SELECT %1 FROM %2").arg(returningList(t), ValueCodec::quoted(t.name));
        if (auto e = run(select + scopeSql, scopeParams, &t, all, &update.before))
            return *e;
        // With no matching row or an empty patch nothing is written: before and after are the same
        // rows, and no change or history line is queued.
        if (update.before.isEmpty() || sets.isEmpty()) {
            update.after = update.before;
            if (auto e = scope.commit())
                return *e;
            return update;
        }

        const ColumnDef &pk = t.pk();
        StoredRows changed(&t, all);
        // The SET values are bound again in each statement and count towards its limit. Three of
        // them leave 997 keys, so 2000 rows take statements of 997, 997 and 6.
        const qsizetype keysPerStatement = kMaxParamsPerStatement - setParams.size();
        for (qsizetype from = 0; from < update.before.size(); from += keysPerStatement) {
            QVariantList params = setParams;
            QStringList marks;
            for (qsizetype i = from; i < qMin(update.before.size(), from + keysPerStatement); ++i) {
                StoreError error;
                // The key was read back as JSON text, so it is parsed and bound through the codec
                // just as a client's value would be.
                params.append(*m_codec.fromJson(pk, parseCell(update.before.cell(i, pk.name)), &error));
                marks.append(m_codec.placeholder(pk));
            }
            const QString sql =
                QStringLiteral("UPDATE %1 SET %2 WHERE %3 IN (%4) RETURNING %5")
                    .arg(ValueCodec::quoted(t.name), sets.join(QStringLiteral(", ")),
                         ValueCodec::quoted(pk.name), marks.join(QStringLiteral(", ")), returningList(t));
            if (auto e = run(sql, params, &t, all, &changed))
                return *e;
        }
        // Pair every new row with its old one: by key, or by position when the key itself changed.
        QHash<QByteArray, qsizetype> byKey;
        for (qsizetype i = 0; i < changed.size(); ++i)
            byKey.insert(changed.cell(i, pk.name), i);
        const bool keyChanged = patch.contains(pk.name);
        const bool followed = OrderHistory::follows(t);
        QList<OrderHistory::RowChange> changes;
        for (qsizetype i = 0; i < update.before.size(); ++i) {
            const qsizetype at = keyChanged ? i : byKey.value(update.before.cell(i, pk.name), -1);
            // A row that was read but not returned by the UPDATE has no new version, so it is left
            // out of after, the change feed and the history.
            if (at < 0 || at >= changed.size())
                continue;
            QByteArrayList cells;
            for (int c : all)
                cells.append(changed.cell(at, t.columns.at(c).name));
            update.after.append(cells);
            m_changes.queue(&t, QStringLiteral("UPDATE"), changed.object(at), update.before.primaryKey(i));
            if (followed)
                changes.append({update.before.object(i), changed.object(at)});
        }
        if (auto e = recordHistory(t, changes))
            return *e;
        if (auto e = scope.commit())
            return *e;
        return update;
    }();
    // duplicateKeyError() expects rows, so the key from the patch is wrapped in a row with that
    // one field. A patch without a key yields the plain error, with no details.
    if (!result.ok() && result.error().code == QLatin1String("23505")) {
        QJsonObject keyRow{{t.pk().name, patch.value(t.pk().name)}};
        return duplicateKeyError(t, {keyRow});
    }
    return result;
}

// Needs no read beforehand, because RETURNING hands back the rows as they were when deleted. The
// change feed gets an empty new row and the old primary key; no history line is recorded on this
// path.
StoreResult<StoredRows> TableStore::remove(const QString &tableName, const TableQuery &where)
{
    const auto found = table(tableName);
    if (!found.ok())
        return found.error();
    const TableDef &t = *found.value();
    const QList<int> all = allColumns(t);
    QString sql = QStringLiteral("DELETE FROM %1").arg(ValueCodec::quoted(t.name));
    QVariantList params;
    if (auto error = m_filters.writeScope(t, where, &sql, &params))
        return *error;
    sql += QStringLiteral(" RETURNING ") + returningList(t);

    WriteScope scope(m_db, m_depth, m_changes);
    if (!scope.isOpen())
        return StoreError::database(m_db.handle().lastError().text(), {});
    StoredRows deleted(&t, all);
    if (auto e = run(sql, params, &t, all, &deleted))
        return *e;
    for (qsizetype i = 0; i < deleted.size(); ++i)
        m_changes.queue(&t, QStringLiteral("DELETE"), QJsonObject(), deleted.primaryKey(i));
    if (auto e = scope.commit())
        return *e;
    return deleted;
}

// Does nothing when no row changed, when the database's own trigger keeps the history, or when the
// table is not followed. An error must make the caller return before its commit, so that rows and
// history stay in step.
std::optional<StoreError> TableStore::recordHistory(const TableDef &t,
                                                    const QList<OrderHistory::RowChange> &changes)
{
    if (changes.isEmpty() || !m_recordsHistory || !OrderHistory::follows(t))
        return std::nullopt;
    const QList<QJsonObject> lines = OrderHistory(m_db, m_actorId).linesFor(t, changes);
    if (lines.isEmpty())
        return std::nullopt;
    // Uses insertRows() directly, as the table lookup is expected to succeed: the catalogue has to
    // contain OrderHistory::table. The lines queue their own changes, published with those of the
    // order.
    const auto written = insertRows(*table(OrderHistory::table).value(), lines, false, false);
    if (!written.ok())
        return written.error();
    return std::nullopt;
}

// Runs several operations of this store as one. The scope raises m_depth, so writes inside work()
// become savepoints and their changes wait for the outer commit. A false from work() rolls
// everything back through the scope's destructor.
bool TableStore::transaction(const std::function<bool()> &work, QString *error)
{
    WriteScope scope(m_db, m_depth, m_changes);
    if (!scope.isOpen()) {
        if (error)
            *error = m_db.handle().lastError().text();
        return false;
    }
    if (!work()) {
        // A reason that work() has already stored is kept; the general text only fills an empty
        // one. The caller may also pass a null error and take just the result.
        if (error && error->isEmpty())
            *error = QStringLiteral("transaction rolled back");
        return false;
    }
    if (auto e = scope.commit()) {
        if (error)
            *error = e->message;
        return false;
    }
    return true;
}

} // namespace vserver
