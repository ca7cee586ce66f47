/*
 * Reads and writes the catalogue's tables for clients that name tables, columns and filters as
 * text. A request is checked against the catalogue, turned into SQL with bound values, and run
 * through either a cached or a local statement; refusals and database errors come back as a
 * StoreError. Writes run inside a Scope, which nests as savepoints and shares the store's depth
 * and its list of pending changes. Those changes reach the change feed only after the outermost
 * commit, so a write that is rolled back is not announced.
 */
#include "storage/table_store.h"

#include "core/text_patterns.h"
#include "storage/json_text.h"
#include "storage/sqlite_rows.h"
#include "storage/statement_cache.h"

#include <QDateTime>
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

QString columnMissing(const TableDef &table, const QString &column)
{
    // Both names go into one arg call, so a client's column name that holds %1 is inserted as it
    // stands and not taken for a placeholder.
    return QStringLiteral("column %1.%2 does not exist").arg(table.name, column);
}

StoreError unknownReadColumn(const TableDef &table, const QString &column)
{
    return StoreError::make(400, QStringLiteral("42703"), columnMissing(table, column));
}

// Writes report an unknown column with PGRST204, reads with SQLSTATE 42703, so the helper must be
// picked by the kind of access.
StoreError unknownWriteColumn(const TableDef &table, const QString &column)
{
    return StoreError::make(
        400, QStringLiteral("PGRST204"),
        QStringLiteral("Could not find the '%1' column of '%2' in the schema cache").arg(column, table.name));
}

StoreError notNullViolation(const TableDef &table, const ColumnDef &column)
{
    return StoreError::make(
        400, QStringLiteral("23502"),
        QStringLiteral("null value in column \"%1\" of relation \"%2\" violates not-null constraint")
            .arg(column.name, table.name));
}

// Reads a single JSON value from a cell's text. The brackets turn a bare 7 into the document [7],
// whose first element is the value.
QJsonValue parseCell(const QByteArray &cell)
{
    return QJsonDocument::fromJson("[" + cell + "]").array().at(0);
}

// Covers only the operators that take one value on the right, with the spaces included. The others
// return an empty string, because filterTerm builds their SQL in branches of its own.
QString comparison(RowFilter::Op op)
{
    switch (op) {
    case RowFilter::Op::Eq:
        return QStringLiteral(" = ");
    case RowFilter::Op::Neq:
        return QStringLiteral(" <> ");
    case RowFilter::Op::Gt:
        return QStringLiteral(" > ");
    case RowFilter::Op::Gte:
        return QStringLiteral(" >= ");
    case RowFilter::Op::Lt:
        return QStringLiteral(" < ");
    case RowFilter::Op::Lte:
        return QStringLiteral(" <= ");
    case RowFilter::Op::Is:
    case RowFilter::Op::In:
    case RowFilter::Op::Like:
    case RowFilter::Op::ILike:
    case RowFilter::Op::Match:
    case RowFilter::Op::IMatch:
        break;
    }
    return {};
}

// PostgreSQL's operator for a pattern filter, as its errors name it.
QString patternOperator(RowFilter::Op op)
{
    switch (op) {
    case RowFilter::Op::Like:
        return QStringLiteral("~~");
    case RowFilter::Op::ILike:
        return QStringLiteral("~~*");
    case RowFilter::Op::Match:
        return QStringLiteral("~");
    default:
        return QStringLiteral("~*");
    }
}

const QJsonArray &columnTypes(const TableDef &table)
{
    static QHash<QString, QJsonArray> cache;
    auto it = cache.find(table.name);
    if (it == cache.end()) {
        QJsonArray columns;
        for (const ColumnDef &c : table.columns)
            columns.append(
                QJsonObject{{QStringLiteral("name"), c.name}, {QStringLiteral("type"), pgTypeName(c.type)}});
        it = cache.insert(table.name, columns);
    }
    return *it;
}

// A read-only transaction around a count and the page it counts. Reads run beside the writer, which
// may commit between two statements; inside it both see the same rows. PostgreSQL gives each
// statement a snapshot of its own unless asked for REPEATABLE READ; SQLite keeps a read
// transaction's snapshot to its end.
class ReadSnapshot {
public:
    ReadSnapshot(Database &db, bool wanted)
        : m_db(db)
    {
        // SQLite's plain BEGIN is deferred, so its snapshot starts with the first read that
        // follows. If BEGIN fails or is not wanted, m_open stays false and the destructor sends no
        // COMMIT.
        if (wanted)
            m_open =
                db.exec(db.isPostgres() ? QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY")
                                        : QStringLiteral("BEGIN"))
                    .ok;
    }
    ~ReadSnapshot()
    {
        if (m_open)
            m_db.exec(QStringLiteral("COMMIT")); // it wrote nothing: commit and rollback are one
    }
    // A copy would send a second COMMIT for the same transaction.
    ReadSnapshot(const ReadSnapshot &) = delete;
    ReadSnapshot &operator=(const ReadSnapshot &) = delete;

private:
    Database &m_db;
    bool m_open = false;
};

// Lists the positions 0 to n-1, so in rows fetched with this list a cell's position equals its
// column index.
QList<int> allColumns(const TableDef &table)
{
    QList<int> columns;
    for (int i = 0; i < table.columns.size(); ++i)
        columns.append(i);
    return columns;
}

} // namespace

// A transaction, or a savepoint inside the one already open, around one write. Changes queued
// inside are published when the outermost level commits and dropped when their level rolls back.
class TableStore::Scope {
public:
    // The level is the depth found on entry: the first scope gets 0 and opens the transaction, one
    // inside it gets 1 and sets velora_sp_1. The depth grows only when the opening worked, so a
    // failed scope leaves the numbering as it was.
    explicit Scope(TableStore &store)
        : m_store(store)
        , m_level(store.m_depth)
        , m_pendingMark(store.m_pending.size())
    {
        if (m_level == 0)
            m_open = store.m_db.transaction();
        else
            m_open = exec(QStringLiteral("SAVEPOINT velora_sp_%1").arg(m_level));
        if (m_open)
            ++store.m_depth;
    }

    // Every early return between opening and commit ends here, which is why the write methods can
    // return an error without undoing anything themselves.
    ~Scope()
    {
        if (m_open)
            rollback();
    }

    bool isOpen() const { return m_open; }

    std::optional<StoreError> commit()
    {
        // Cleared before anything else, so the destructor does not roll back a scope that has
        // already been ended.
        m_open = false;
        --m_store.m_depth;
        // An inner level only gives up its savepoint. Its changes stay in the pending list, since
        // the outer transaction can still be rolled back.
        if (m_level > 0) {
            exec(QStringLiteral("RELEASE SAVEPOINT velora_sp_%1").arg(m_level));
            return std::nullopt;
        }
        if (!m_store.m_db.commit()) {
            // The error is copied before the rollback, which is another operation on the same
            // connection and may replace it.
            const QSqlError error = m_store.m_db.handle().lastError();
            m_store.m_db.rollback();
            m_store.m_pending.clear();
            return StoreError::database(error.text(), error.nativeErrorCode());
        }
        // Runs after the commit has succeeded, so a subscriber that reads the table on hearing of
        // a change can find it there.
        m_store.publishPending();
        return std::nullopt;
    }

private:
    void rollback()
    {
        m_open = false;
        --m_store.m_depth;
        // ROLLBACK TO undoes the work but leaves the savepoint itself in place; the RELEASE
        // removes it, so that the name can be used again at this level.
        if (m_level > 0) {
            exec(QStringLiteral("ROLLBACK TO SAVEPOINT velora_sp_%1").arg(m_level));
            exec(QStringLiteral("RELEASE SAVEPOINT velora_sp_%1").arg(m_level));
        } else {
            m_store.m_db.rollback();
        }
        // Cuts the list back to its length on entry. If the outer level had queued 2 changes and
        // this one 3, the list goes from 5 to 2 and the outer changes survive.
        m_store.m_pending.resize(m_pendingMark);
    }

    bool exec(const QString &sql)
    {
        QSqlQuery q(m_store.m_db.handle());
        return q.exec(sql);
    }

    TableStore &m_store;
    // 0 stands for the transaction itself; from 1 on it is the number in the savepoint's name.
    int m_level;
    // Length of the pending list when this level began.
    qsizetype m_pendingMark;
    // True from a successful opening until commit or rollback.
    bool m_open = false;
};

TableStore::TableStore(ServerContext &ctx, StatementCache *cache)
    : TableStore(ctx, *ctx.db, cache)
{
}

// cache may be null, and statements are then prepared for each call. A cache that is given must
// serve the same connection as db, or its statements would run outside the transactions opened
// here.
TableStore::TableStore(ServerContext &ctx, Database &db, StatementCache *cache)
    : m_ctx(ctx)
    , m_db(db)
    , m_cache(cache)
    , m_codec(db.dialect())
{
}

TableStore::~TableStore() = default;

StoreResult<const TableDef *> TableStore::table(const QString &name) const
{
    // The name is looked up and not placed into SQL, so a name from a client gets no further than
    // this unless the catalogue has it. The pointer belongs to the catalogue.
    const TableDef *def = TableCatalog::instance().table(name);
    if (!def) {
        return StoreError::make(
            404, QStringLiteral("PGRST205"),
            QStringLiteral("Could not find the table 'public.%1' in the schema cache").arg(name));
    }
    return def;
}

// Writes one condition to *out and appends its values to *params in the order of its placeholders.
// On an error *params may hold part of the values, so the caller must give up the whole statement.
// Negation wraps the finished term in NOT (...), and a NULL cell still does not match then,
// because NOT of an unknown result is unknown.
std::optional<StoreError> TableStore::filterTerm(const TableDef &table, const RowFilter &f, QString *out,
                                                 QVariantList *params) const
{
    {
        const int index = table.columnIndex(f.column);
        if (index < 0)
            return unknownReadColumn(table, f.column);
        const ColumnDef &column = table.columns.at(index);
        // The quoted name comes from the catalogue's column and not from the filter's text.
        const QString name = ValueCodec::quoted(column.name);
        QString term;
        StoreError error;
        switch (f.op) {
        case RowFilter::Op::Is: {
            // Keywords are compared in lower case, so "NULL" and "null" mean the same. An unknown
            // word is refused before the column's type is looked at.
            const QString v = f.value.toLower();
            const bool boolTest =
                v == QLatin1String("true") || v == QLatin1String("false") || v == QLatin1String("unknown");
            if (v == QLatin1String("null")) {
                term = name + QStringLiteral(" IS NULL");
            } else if (v == QLatin1String("not_null")) {
                term = name + QStringLiteral(" IS NOT NULL");
            } else if (!boolTest) {
                return StoreError::make(400, QStringLiteral("PGRST100"),
                                        QStringLiteral("failed to parse filter (is.%1)").arg(f.value));
            } else if (column.type != ColumnType::Bool) {
                return StoreError::make(400, QStringLiteral("42804"),
                                        QStringLiteral("argument of IS %1 must be type boolean, not type %2")
                                            .arg(v.toUpper(), pgTypeDisplayName(column.type)));
            } else if (v == QLatin1String("unknown")) {
                // For a boolean, IS UNKNOWN and IS NULL are the same test.
                term = name + QStringLiteral(" IS NULL");
            } else {
                term = name + (v == QLatin1String("true") ? QStringLiteral(" IS TRUE")
                                                          : QStringLiteral(" IS FALSE"));
            }
            break;
        }
        case RowFilter::Op::In: {
            // PostgreSQL rejects an empty IN list as a syntax error. 1 = 0 matches no row, and its
            // negation NOT (1 = 0) matches all of them, as an empty list should.
            if (f.values.isEmpty()) {
                term = QStringLiteral("1 = 0");
                break;
            }
            QStringList marks;
            for (const QString &value : f.values) {
                // Each value is converted by the column's type, so one unfit value refuses the
                // whole filter.
                const auto bound = m_codec.fromText(column, value, &error);
                if (!bound)
                    return error;
                params->append(*bound);
                marks.append(m_codec.placeholder(column));
            }
            term = name + QStringLiteral(" IN (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
            break;
        }
        case RowFilter::Op::Like:
        case RowFilter::Op::ILike:
        case RowFilter::Op::Match:
        case RowFilter::Op::IMatch: {
            if (auto fault = patternFault(column, f))
                return fault;
            const bool like = f.op == RowFilter::Op::Like || f.op == RowFilter::Op::ILike;
            const bool insensitive = f.op == RowFilter::Op::ILike || f.op == RowFilter::Op::IMatch;
            // The pattern is bound as plain text without the codec, since patternFault has already
            // refused columns that are not Text.
            params->append(f.value);
            if (m_db.isPostgres()) {
                term = name + QLatin1Char(' ') +
                       (like ? (insensitive ? QStringLiteral("ILIKE") : QStringLiteral("LIKE"))
                             : patternOperator(f.op)) +
                       QStringLiteral(" ?::text");
            } else {
                // SQLite gets a function call in place of an operator; the last argument is 1 when
                // case is ignored. An ILike filter becomes velora_like(name, ?, 1), a Match filter
                // velora_regex(name, ?, 0).
                term = QStringLiteral("%1(%2, ?, %3)")
                           .arg(like ? QStringLiteral("velora_like") : QStringLiteral("velora_regex"), name,
                                insensitive ? QStringLiteral("1") : QStringLiteral("0"));
            }
            break;
        }
        // Eq, Neq, Gt, Gte, Lt and Lte end here, the operators for which comparison returns text.
        default: {
            const auto bound = m_codec.fromText(column, f.value, &error);
            if (!bound)
                return error;
            params->append(*bound);
            term = name + comparison(f.op) + m_codec.placeholder(column);
        }
        }
        *out = f.negated ? QStringLiteral("NOT (") + term + QLatin1Char(')') : term;
    }
    return std::nullopt;
}

// Returns the refusal for a pattern filter that cannot run, or nothing when it can. The column's
// type is checked before the pattern, so a bad pattern on a number column is reported as a missing
// operator.
std::optional<StoreError> TableStore::patternFault(const ColumnDef &column, const RowFilter &f) const
{
    if (column.type != ColumnType::Text) {
        // PostgreSQL has these operators for text only, and PostgREST passes its refusal on.
        const QString type =
            column.type == ColumnType::Jsonb ? pgTypeName(column.type) : pgTypeDisplayName(column.type);
        StoreError e = StoreError::make(
            404, QStringLiteral("42883"),
            QStringLiteral("operator does not exist: %1 %2 unknown").arg(type, patternOperator(f.op)));
        e.hint = QStringLiteral("No operator matches the given name and argument types. You might need to "
                                "add explicit type casts.");
        return e;
    }
    if (f.op == RowFilter::Op::Like || f.op == RowFilter::Op::ILike) {
        if (!TextPatterns::likeAsRegex(f.value))
            return StoreError::make(400, QStringLiteral("22025"),
                                    QStringLiteral("LIKE pattern must not end with escape character"));
        return std::nullopt;
    }
    // PostgreSQL judges its own expressions; SQLite's stand-in is judged before the statement runs.
    if (!m_db.isPostgres()) {
        if (auto fault = TextPatterns::regexFault(f.value))
            return StoreError::make(400, QStringLiteral("2201B"),
                                    QStringLiteral("invalid regular expression: ") + *fault);
    }
    return std::nullopt;
}

// Joins all conditions into one WHERE clause and appends it to *sql only when every one of them
// was built. Without filters and alternatives nothing is appended and the statement covers the
// whole table, which holds for update and remove as well. A filter a with the alternatives {b} and
// {c, d} gives WHERE a AND ((b) OR (c AND d)).
std::optional<StoreError> TableStore::buildWhere(const TableDef &table, const QList<RowFilter> &filters,
                                                 QString *sql, QVariantList *params,
                                                 const QList<FilterAlternatives> &anyOf) const
{
    QStringList terms;
    // Plain filters come first, then the alternatives, both in the clause and in *params;
    // positional binding relies on this equal order.
    for (const RowFilter &f : filters) {
        QString term;
        if (auto error = filterTerm(table, f, &term, params))
            return error;
        terms.append(term);
    }
    for (const FilterAlternatives &alternatives : anyOf) {
        QStringList options;
        for (const QList<RowFilter> &all : alternatives) {
            QStringList parts;
            for (const RowFilter &f : all) {
                QString term;
                if (auto error = filterTerm(table, f, &term, params))
                    return error;
                parts.append(term);
            }
            // A group without filters asks for nothing and so holds for each row.
            options.append(parts.isEmpty()
                               ? QStringLiteral("1 = 1")
                               : QLatin1Char('(') + parts.join(QStringLiteral(" AND ")) + QLatin1Char(')'));
        }
        // With no alternative to choose from, none can hold, so the whole clause matches no row.
        // The outer brackets keep OR from mixing with the ANDs around it.
        terms.append(options.isEmpty()
                         ? QStringLiteral("1 = 0")
                         : QLatin1Char('(') + options.join(QStringLiteral(" OR ")) + QLatin1Char(')'));
    }
    if (!terms.isEmpty())
        *sql += QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
    return std::nullopt;
}

std::optional<StoreError> TableStore::buildOrder(const TableDef &table, const QList<OrderKey> &order,
                                                 QString *sql) const
{
    QStringList keys;
    for (const OrderKey &key : order) {
        if (table.columnIndex(key.column) < 0)
            return unknownReadColumn(table, key.column);
        // The place of NULLs is always written out, because SQLite by itself sorts them as the
        // smallest value. A descending key with the default setting becomes DESC NULLS FIRST on
        // both databases.
        bool nullsFirst = key.descending; // PostgreSQL: NULLs sort as the largest value
        if (key.nulls != OrderKey::Nulls::Default)
            nullsFirst = key.nulls == OrderKey::Nulls::First;
        keys.append(ValueCodec::quoted(key.column) +
                    (key.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC")) +
                    (nullsFirst ? QStringLiteral(" NULLS FIRST") : QStringLiteral(" NULLS LAST")));
    }
    if (!keys.isEmpty())
        *sql += QStringLiteral(" ORDER BY ") + keys.join(QStringLiteral(", "));
    return std::nullopt;
}

// Must pass before the select items are turned into column positions, because those lookups use
// the index without testing for -1.
std::optional<StoreError> TableStore::checkSelect(const TableDef &table,
                                                  const QList<SelectItem> &select) const
{
    for (const SelectItem &item : select) {
        if (table.columnIndex(item.column) < 0)
            return unknownReadColumn(table, item.column);
    }
    return std::nullopt;
}

// Builds the WHERE clause that limits an update or a delete to the rows of a query. Without a
// range it is the plain filter; with one it selects the primary keys of the range in a subquery.
std::optional<StoreError> TableStore::buildScope(const TableDef &table, const TableQuery &where, QString *sql,
                                                 QVariantList *params) const
{
    const bool ranged = where.limit.has_value() || where.offset > 0;
    if (!ranged) {
        // Order has no effect without a range, but an unknown order column is still refused; the
        // text built for it is thrown away.
        if (!where.order.isEmpty()) {
            QString ignored;
            if (auto error = buildOrder(table, where.order, &ignored))
                return error;
        }
        return buildWhere(table, where.filters, sql, params, where.anyOf);
    }
    // PostgreSQL's UPDATE and DELETE take no ORDER BY or LIMIT, so these go into an inner SELECT
    // of the keys and the outer statement matches with IN.
    const QString pk = ValueCodec::quoted(table.pk().name);
    QString inner = QStringLiteral("SELECT %1 FROM %2").arg(pk, ValueCodec::quoted(table.name));
    if (auto error = buildWhere(table, where.filters, &inner, params, where.anyOf))
        return error;
    if (auto error = buildOrder(table, where.order, &inner))
        return error;
    inner += QStringLiteral(" LIMIT ? OFFSET ?");
    // A missing or negative limit becomes the largest 64-bit number, so that an offset alone still
    // works. The two values follow the filter's values, as their marks do in the text.
    params->append(QVariant(where.limit.value_or(-1) < 0 ? qint64(INT64_MAX) : *where.limit));
    params->append(QVariant(where.offset));
    *sql += QStringLiteral(" WHERE %1 IN (%2)").arg(pk, inner);
    return std::nullopt;
}

// Lists each column in table order, so the result can be read by run with allColumns.
QString TableStore::returningList(const TableDef &table) const
{
    QStringList exprs;
    for (const ColumnDef &c : table.columns)
        exprs.append(m_codec.selectExpression(c));
    return exprs.join(QStringLiteral(", "));
}

QString TableStore::defaultExpression(const ColumnDef &column) const
{
    if (m_db.isPostgres())
        return QStringLiteral("DEFAULT");
    // SQLite has no DEFAULT inside VALUES: the column's default is spelled out instead.
    switch (column.defaultKind) {
    case ColumnDefault::None:
    case ColumnDefault::Identity: // NULL makes SQLite assign the next rowid
        return QStringLiteral("NULL");
    case ColumnDefault::Now:
        // %f gives seconds with three decimals, and the added '000' brings the fraction to six
        // digits: 05.123 becomes 05.123000.
        return QStringLiteral("(strftime('%Y-%m-%d %H:%M:%f','now') || '000')");
    case ColumnDefault::Uuid:
        // Builds a random version 4 UUID: the third group is a 4 and three hex digits, and the
        // fourth starts with one of 8, 9, a and b. The remainder 0 to 3 plus 1 gives the position
        // 1 to 4 in '89ab'. Two random bytes make four hex digits, and substr from 2 keeps three
        // of them.
        return QStringLiteral(
            "(lower(hex(randomblob(4))) || '-' || lower(hex(randomblob(2))) || '-4' || "
            "substr(lower(hex(randomblob(2))), 2) || '-' || "
            "substr('89ab', 1 + (abs(random()) % 4), 1) || substr(lower(hex(randomblob(2))), 2) "
            "|| '-' || lower(hex(randomblob(6))))");
    case ColumnDefault::Value:
        // The catalogue's word true or false is written as the 1 or 0 SQLite uses for booleans.
        if (column.type == ColumnType::Bool)
            return column.defaultValue == QLatin1String("true") ? QStringLiteral("1") : QStringLiteral("0");
        // Goes into the statement as it stands, quotes included. This relies on the text coming
        // from the catalogue and not from a request.
        return column.defaultValue;
    }
    return QStringLiteral("NULL");
}

// Executes one statement and, when rows is given, appends its result there. Entry i of columns
// names the table column that result position i holds, so it must follow the order of the SQL's
// select list. An empty return value means success.
std::optional<StoreError> TableStore::run(const QString &sql, const QVariantList &params,
                                          const TableDef *table, const QList<int> &columns, StoredRows *rows)
{
    QSqlQuery local(m_db.handle());
    // With a cache, a null result means that the text did not prepare. It is then prepared once
    // more on the local query, which keeps the error that the cache does not return.
    QSqlQuery *q = m_cache ? m_cache->prepared(sql) : nullptr;
    if (!q) {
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
        QString sqlState = e.nativeErrorCode();
        const QString text = e.databaseText().isEmpty() ? e.text() : e.databaseText();
        // SQLite's own codes are not SQLSTATEs. A uniqueness failure is recognised by its message
        // and given 23505, the code that insert and update look for; other failures get an empty
        // state, which StoreError::database reports as 500.
        if (!m_db.isPostgres())
            sqlState = text.contains(QLatin1String("UNIQUE constraint failed")) ? QStringLiteral("23505")
                                                                                : QString();
        // The error has been copied by now, so the query can be released. A cached query outlives
        // this call and must not keep its result open.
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
    // Ends the result at once, since a cached query would otherwise stay active on the connection
    // after the call.
    q->finish();
    return std::nullopt;
}

// Reads rows into memory as separate cells, for callers that go on working with them. Aliases are
// not applied here; StoredRows::jsonObject uses them when it is given the same select items.
StoreResult<StoredRows> TableStore::select(const QString &tableName, const TableQuery &query)
{
    const auto found = table(tableName);
    if (!found.ok())
        return found.error();
    const TableDef &t = *found.value();
    if (auto error = checkSelect(t, query.select))
        return *error;
    QList<int> columns;
    if (query.select.isEmpty()) {
        columns = allColumns(t);
    } else {
        for (const SelectItem &item : query.select) {
            const int index = t.columnIndex(item.column);
            // A column that is asked for twice, say under two aliases, is fetched once, because
            // StoredRows finds cells by column name.
            if (!columns.contains(index))
                columns.append(index);
        }
    }
    QStringList exprs;
    for (int index : columns)
        exprs.append(m_codec.selectExpression(t.columns.at(index)));
    QString sql = QStringLiteral("SELECT * FROM %1").arg(ValueCodec::quoted(t.name));
    QVariantList params;
    if (auto error = buildWhere(t, query.filters, &sql, &params, query.anyOf))
        return *error;
    if (auto error = buildOrder(t, query.order, &sql))
        return *error;
    if (query.limit) {
        sql += QStringLiteral(" LIMIT ?");
        params.append(QVariant(*query.limit));
    } else if (query.offset > 0 && !m_db.isPostgres()) {
        // SQLite accepts OFFSET only after a LIMIT, and -1 means no limit there. PostgreSQL takes
        // an OFFSET alone.
        sql += QStringLiteral(" LIMIT -1");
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

// Reads one page directly into JSON text without building StoredRows. PostgreSQL renders the array
// itself, while for SQLite it is written here cell by cell. With countTotal the number of matching
// rows is counted too, without regard to limit and offset: 250 matches read with a limit of 20
// give a total of 250 and 20 rows.
StoreResult<TableStore::Page> TableStore::selectJson(const QString &tableName, const TableQuery &query,
                                                     bool countTotal)
{
    const auto found = table(tableName);
    if (!found.ok())
        return found.error();
    const TableDef &t = *found.value();
    if (auto error = checkSelect(t, query.select))
        return *error;

    QList<int> columns;
    QStringList keys;
    if (query.select.isEmpty()) {
        columns = allColumns(t);
        for (const ColumnDef &c : t.columns)
            keys.append(c.name);
    } else {
        for (const SelectItem &item : query.select) {
            // Repeated columns are kept here, unlike in select, because position i must have both
            // a column and a key.
            columns.append(t.columnIndex(item.column));
            keys.append(item.key());
        }
    }
    const bool postgres = m_db.isPostgres();
    QStringList picked;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const QString &column = t.columns.at(columns.at(i)).name;
        // json_agg takes its keys from the column names, so PostgreSQL needs the alias in the SQL.
        // On SQLite the keys are written from keyPrefixes and the alias is left out.
        picked.append(postgres && keys.at(i) != column ? ValueCodec::quoted(column) + QStringLiteral(" AS ") +
                                                             ValueCodec::quoted(keys.at(i))
                                                       : ValueCodec::quoted(column));
    }
    QString sql = QStringLiteral("SELECT %1 FROM %2")
                      .arg(picked.join(QStringLiteral(", ")), ValueCodec::quoted(t.name));
    QVariantList params;
    if (auto error = buildWhere(t, query.filters, &sql, &params, query.anyOf))
        return *error;
    if (auto error = buildOrder(t, query.order, &sql))
        return *error;
    // Both parts are always present, with the largest 64-bit number for no limit. Pages of the
    // same query thus share one SQL text and with it one cached statement.
    sql += QStringLiteral(" LIMIT ? OFFSET ?");
    params.append(QVariant(query.limit.value_or(INT64_MAX)));
    params.append(QVariant(query.offset));

    Page page;
    // Not within a write's transaction, which sees its own rows already.
    const ReadSnapshot snapshot(m_db, countTotal && m_depth == 0);
    if (countTotal) {
        // Runs after the snapshot has been opened and before the page is read, so that total and
        // page agree.
        const auto total = count(tableName, query.filters, query.anyOf);
        if (!total.ok())
            return total.error();
        page.total = total.value();
    }

    if (postgres) {
        // As PostgREST asks it: the database renders the page as one text, and renders only the
        // rows past ORDER BY and LIMIT.
        const QString outer =
            QStringLiteral("SELECT coalesce(json_agg(_rows), '[]')::text, count(*) FROM (%1) _rows").arg(sql);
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
        // An aggregate without GROUP BY returns exactly one row, even for an empty page, where
        // coalesce turns the NULL of json_agg into []. No row therefore counts as a failure.
        if (!q->exec() || !q->next()) {
            const QSqlError e = q->lastError();
            q->finish();
            return StoreError::database(e.databaseText(), e.nativeErrorCode());
        }
        page.json = q->value(0).toString().toUtf8();
        page.rows = q->value(1).toLongLong();
        q->finish();
        return page;
    }

    // SQLite: the JSON is written here from the stored UTF-8, the keys once, each row its cells.
    QByteArrayList keyPrefixes;
    // Each key is escaped once here, giving text such as "id":, and then copied for every row.
    for (const QString &key : std::as_const(keys)) {
        QByteArray prefix;
        json_text::appendString(prefix, key);
        keyPrefixes.append(prefix + ':');
    }
    QByteArray &out = page.json;
    out.reserve(4096);
    out.append('[');
    const int n = int(columns.size());
    QString error;
    sqlite3_stmt *statement = m_cache ? m_cache->sqlitePrepared(sql, &error) : nullptr;
    // Holds only a statement prepared in this call, which it finalizes on each way out. A cached
    // one stays with the cache and must not be put in here.
    std::unique_ptr<sqlite3_stmt, void (*)(sqlite3_stmt *)> own(nullptr, &SqliteRows::finalize);
    // Reached without a cache, or when the cache gave neither a statement nor a message. A text
    // that failed with a message is not tried again.
    if (!statement && error.isEmpty()) {
        if (sqlite3 *db = SqliteRows::connectionOf(m_db.handle()))
            own.reset(statement = SqliteRows::prepare(db, sql, &error));
    }
    if (!statement)
        return StoreError::database(error, {});
    const bool ok = SqliteRows::run(
        statement, params,
        [&](const SqliteRows::Row &row) {
            // page.rows counts the rows already written, so the separator is put before each row
            // but the first.
            if (page.rows > 0)
                out.append(", \n ");
            out.append('{');
            for (int i = 0; i < n; ++i) {
                if (i > 0)
                    out.append(',');
                out.append(keyPrefixes.at(i));
                // Cell i of the row belongs to entry i of columns and of keyPrefixes, since all of
                // them follow the same list.
                ValueCodec::appendSqliteCell(out, t.columns.at(columns.at(i)), row, i);
            }
            out.append('}');
            ++page.rows;
        },
        &error);
    // An interrupted or failed read leaves the array unfinished in page.json; returning the error
    // drops it with the page.
    if (!ok)
        return StoreError::database(error, {});
    out.append(']');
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
    if (auto error = buildWhere(t, filters, &sql, &params, anyOf))
        return *error;
    // Describes the result as a table with one Int8 column, so that run and StoredRows can read it
    // like any other. It is static because StoredRows refers to its table by pointer.
    static const TableDef counter{
        QStringLiteral("count"),
        {ColumnDef{QStringLiteral("count"), ColumnType::Int8, false, ColumnDefault::None, {}}},
        0};
    StoredRows rows(&counter, {0});
    if (auto error = run(sql, params, &counter, {0}, &rows))
        return *error;
    return rows.isEmpty() ? qint64(0) : rows.cell(0, QStringLiteral("count")).toLongLong();
}

// Collects the columns that at least one row names, in table order. For orders_velora the rows
// {status} and {id, notes} give the positions 0, 8 and 10. An empty list is returned only for an
// unknown key, with *error set, so the caller can take emptiness as failure.
QList<int> TableStore::writeColumns(const TableDef &table, const QList<QJsonObject> &rows,
                                    StoreError *error) const
{
    QSet<int> used;
    for (const QJsonObject &row : rows) {
        for (auto it = row.begin(); it != row.end(); ++it) {
            const int index = table.columnIndex(it.key());
            if (index < 0) {
                *error = unknownWriteColumn(table, it.key());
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
    // An INSERT needs at least one column in its list, so rows without any key are written through
    // the primary key alone.
    if (columns.isEmpty())
        columns.append(table.primaryKey); // every value from its default
    return columns;
}

// Converts one row for the given column list. given gets an entry for every column, while values
// gets one only for the columns the row holds; the caller writes a placeholder for true and the
// default for false, which keeps marks and values in step.
std::optional<StoreError> TableStore::prepareRow(const TableDef &table, const QJsonObject &row,
                                                 const QList<int> &columns, QVariantList *values,
                                                 QList<bool> *given) const
{
    for (int index : columns) {
        const ColumnDef &column = table.columns.at(index);
        const auto it = row.constFind(column.name);
        if (it == row.constEnd()) {
            // A column can be in the list because of another row. If this row lacks it, its
            // default must fill it, and without one a not-null column is refused here.
            if (column.notNull && column.defaultKind == ColumnDefault::None)
                return notNullViolation(table, column);
            given->append(false);
            continue;
        }
        // A null that is given explicitly does not fall back to the default, so a not-null column
        // refuses it even when it has one.
        if (column.notNull && it->isNull())
            return notNullViolation(table, column);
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
    // insertRows has returned and its scope has been rolled back by now. The lookup needs that, as
    // PostgreSQL refuses further statements in a transaction that has failed.
    if (!result.ok() && result.error().code == QLatin1String("23505"))
        return duplicateKeyError(*found.value(), rows);
    return result;
}

// Rows whose primary key is already present update the stored row, or are left alone with
// ignoreDuplicates. Skipped rows are missing from the result, because RETURNING does not report
// them.
StoreResult<StoredRows> TableStore::upsert(const QString &tableName, const QList<QJsonObject> &rows,
                                           bool ignoreDuplicates)
{
    const auto found = table(tableName);
    if (!found.ok())
        return found.error();
    return insertRows(*found.value(), rows, true, ignoreDuplicates);
}

// Shared by insert and upsert. It checks the columns, finds out for an upsert which keys exist,
// writes the rows in batches, queues one change per returned row and commits. All batches lie in
// one scope, so a failure in a later one undoes the earlier ones.
StoreResult<StoredRows> TableStore::insertRows(const TableDef &t, const QList<QJsonObject> &rows, bool upsert,
                                               bool ignoreDuplicates)
{
    StoreError error;
    const QList<int> columns = writeColumns(t, rows, &error);
    if (columns.isEmpty())
        return error;
    // Looks for required columns that no row names at all. prepareRow goes through the listed
    // columns only and would not notice them.
    for (int i = 0; i < t.columns.size(); ++i) {
        const ColumnDef &column = t.columns.at(i);
        if (!rows.isEmpty() && !columns.contains(i) && column.notNull &&
            column.defaultKind == ColumnDefault::None)
            return notNullViolation(t, column);
    }
    const QList<int> all = allColumns(t);
    StoredRows stored(&t, all);
    // Without rows the column list still holds the primary key, so the call ends here as a success
    // with no transaction opened.
    if (rows.isEmpty())
        return stored;

    Scope scope(*this);
    if (!scope.isOpen())
        return StoreError::database(m_db.handle().lastError().text(), {});

    // Which keys exist already tells an upsert's updates from its inserts.
    QSet<QByteArray> existing;
    const ColumnDef &pk = t.pk();
    if (upsert) {
        QVariantList keys;
        for (const QJsonObject &row : rows) {
            // A row without a key gets a generated one, or is refused for lack of a default, so
            // there is nothing to look up.
            if (!row.contains(pk.name))
                continue;
            const auto bound = m_codec.fromJson(pk, row.value(pk.name), &error);
            if (!bound)
                return error;
            keys.append(*bound);
        }
        // 2500 keys are looked up in three statements with 1000, 1000 and 500 values.
        for (qsizetype from = 0; from < keys.size(); from += kMaxParamsPerStatement) {
            const QVariantList chunk = keys.mid(from, kMaxParamsPerStatement);
            QStringList marks(chunk.size(), m_codec.placeholder(pk));
            const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 IN (%4)")
                                    .arg(m_codec.selectExpression(pk), ValueCodec::quoted(t.name),
                                         ValueCodec::quoted(pk.name), marks.join(QStringLiteral(", ")));
            StoredRows found(&t, {t.primaryKey});
            if (auto e = run(sql, chunk, &t, {t.primaryKey}, &found))
                return *e;
            // Kept as the cell's JSON text, the same form in which the keys of the written rows
            // are compared below.
            for (qsizetype i = 0; i < found.size(); ++i)
                existing.insert(found.cell(i, pk.name));
        }
    }

    QStringList names;
    for (int index : columns)
        names.append(ValueCodec::quoted(t.columns.at(index).name));
    QString conflict;
    if (upsert) {
        QStringList sets;
        for (int index : columns) {
            // The key is what the rows conflict on and is equal already. When it is the only
            // column, sets stays empty and the clause becomes DO NOTHING.
            if (index != t.primaryKey) {
                const QString name = ValueCodec::quoted(t.columns.at(index).name);
                // excluded is the row that was to be inserted. If it lacks a column that another
                // row of the request names, it carries that column's default, which then replaces
                // the stored value.
                sets.append(name + QStringLiteral(" = excluded.") + name);
            }
        }
        conflict = QStringLiteral(" ON CONFLICT (%1) ").arg(ValueCodec::quoted(pk.name)) +
                   (ignoreDuplicates || sets.isEmpty()
                        ? QStringLiteral("DO NOTHING")
                        : QStringLiteral("DO UPDATE SET ") + sets.join(QStringLiteral(", ")));
    }
    const QString head = QStringLiteral("INSERT INTO %1 (%2) VALUES ")
                             .arg(ValueCodec::quoted(t.name), names.join(QStringLiteral(", ")));
    const QString tail = conflict + QStringLiteral(" RETURNING ") + returningList(t);
    // With 13 columns a statement takes 1000 / 13 = 76 rows, at most 988 values. A cell left to
    // its default binds nothing, so the real count can be lower.
    const qsizetype rowsPerStatement = qMax<qsizetype>(1, kMaxParamsPerStatement / columns.size());

    for (qsizetype from = 0; from < rows.size(); from += rowsPerStatement) {
        QStringList tuples;
        QVariantList params;
        for (qsizetype r = from; r < qMin(rows.size(), from + rowsPerStatement); ++r) {
            QList<bool> given;
            // Values are appended row by row in column order, the order in which the tuples list
            // their placeholders.
            if (auto e = prepareRow(t, rows.at(r), columns, &params, &given))
                return *e;
            QStringList cells;
            for (qsizetype c = 0; c < columns.size(); ++c) {
                const ColumnDef &column = t.columns.at(columns.at(c));
                cells.append(given.at(c) ? m_codec.placeholder(column) : defaultExpression(column));
            }
            tuples.append(QLatin1Char('(') + cells.join(QStringLiteral(", ")) + QLatin1Char(')'));
        }
        if (auto e = run(head + tuples.join(QStringLiteral(", ")) + tail, params, &t, all, &stored))
            return *e;
    }
    // Queued while the scope is open, so that a failed commit takes the changes back too. An
    // update carries only the key as its old record, an insert an empty one.
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const bool updated = existing.contains(stored.cell(i, pk.name));
        queueChange(&t, updated ? QStringLiteral("UPDATE") : QStringLiteral("INSERT"), stored.object(i),
                    updated ? stored.primaryKey(i) : QJsonObject());
    }
    if (auto e = scope.commit())
        return *e;
    return stored;
}

// Builds the reply for a uniqueness failure and searches the rows for the key to name in it. If
// none is found, details stays null and the general message is returned.
StoreError TableStore::duplicateKeyError(const TableDef &t, const QList<QJsonObject> &rows)
{
    const ColumnDef &pk = t.pk();
    StoreError error = StoreError::make(
        409, QStringLiteral("23505"),
        QStringLiteral("duplicate key value violates unique constraint \"%1_pkey\"").arg(t.name));
    // Name the first key that is taken, by an earlier row of the same request or in the table.
    QSet<QString> seen;
    for (const QJsonObject &row : rows) {
        if (!row.contains(pk.name))
            continue;
        const QJsonValue value = row.value(pk.name);
        // A string key is shown without JSON quotes; another value is shown as its JSON text, such
        // as 7.
        const QString text = value.isString() ? value.toString() : QString::fromUtf8(json_text::jsonb(value));
        bool taken = seen.contains(text);
        if (!taken) {
            StoreError ignored;
            const auto bound = m_codec.fromJson(pk, value, &ignored);
            StoredRows found(&t, {t.primaryKey});
            const QString sql =
                QStringLiteral("SELECT %1 FROM %2 WHERE %1 = %3")
                    .arg(ValueCodec::quoted(pk.name), ValueCodec::quoted(t.name), m_codec.placeholder(pk));
            // run returns nothing on success, so the negation reads as "the lookup worked". A key
            // that does not convert or a failed lookup counts as not taken.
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

// Changes the matching rows in two steps: it reads them first and then updates them by primary key
// in batches. That yields both the old and the new state of each row.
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
    // Goes through the table's columns, not the patch, so the SET list has a fixed order and
    // patches with the same keys give the same SQL. Unknown keys are left over and caught by the
    // loop below.
    for (const ColumnDef &column : t.columns) {
        const auto it = patch.constFind(column.name);
        if (it == patch.constEnd())
            continue;
        if (column.notNull && it->isNull())
            return notNullViolation(t, column);
        StoreError error;
        const auto bound = m_codec.fromJson(column, *it, &error);
        if (!bound)
            return error;
        setParams.append(*bound);
        sets.append(ValueCodec::quoted(column.name) + QStringLiteral(" = ") + m_codec.placeholder(column));
    }
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        if (t.columnIndex(it.key()) < 0)
            return unknownWriteColumn(t, it.key());
    }

    QString scopeSql;
    QVariantList scopeParams;
    if (auto error = buildScope(t, where, &scopeSql, &scopeParams))
        return *error;

    // The lambda bounds the scope's life: on an error the rollback is done before
    // duplicateKeyError queries the table.
    auto result = [&]() -> StoreResult<Update> {
        Scope scope(*this);
        if (!scope.isOpen())
            return StoreError::database(m_db.handle().lastError().text(), {});
        Update update{StoredRows(&t, all), StoredRows(&t, all)};
        const QString select =
            QStringLiteral("SELECT %1 FROM %2").arg(returningList(t), ValueCodec::quoted(t.name));
        if (auto e = run(select + scopeSql, scopeParams, &t, all, &update.before))
            return *e;
        // With no matching row or an empty patch there is nothing to write. Both states are then
        // equal and no change is queued.
        if (update.before.isEmpty() || sets.isEmpty()) {
            update.after = update.before;
            if (auto e = scope.commit())
                return *e;
            return update;
        }

        const ColumnDef &pk = t.pk();
        StoredRows changed(&t, all);
        // The SET values are bound again in each statement and count toward its limit: a patch of
        // 3 columns leaves room for 997 keys.
        const qsizetype keysPerStatement = kMaxParamsPerStatement - setParams.size();
        for (qsizetype from = 0; from < update.before.size(); from += keysPerStatement) {
            // The SET values come first because SET stands before the IN list in the text.
            QVariantList params = setParams;
            QStringList marks;
            for (qsizetype i = from; i < qMin(update.before.size(), from + keysPerStatement); ++i) {
                StoreError error;
                // The key was read as JSON text, so it is parsed and converted back into the form
                // in which it is bound.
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
        for (qsizetype i = 0; i < update.before.size(); ++i) {
            const qsizetype at = keyChanged ? i : byKey.value(update.before.cell(i, pk.name), -1);
            // A row that was read but not returned by the UPDATE has no new state. It is left out,
            // so after can be shorter than before.
            if (at < 0 || at >= changed.size())
                continue;
            QByteArrayList cells;
            for (int c : all)
                cells.append(changed.cell(at, t.columns.at(c).name));
            update.after.append(cells);
            queueChange(&t, QStringLiteral("UPDATE"), changed.object(at), update.before.primaryKey(i));
        }
        if (auto e = scope.commit())
            return *e;
        return update;
    }();
    if (!result.ok() && result.error().code == QLatin1String("23505")) {
        // Only the primary key of the patch matters for the message. A patch without it yields a
        // row without a key, which duplicateKeyError skips.
        QJsonObject keyRow{{t.pk().name, patch.value(t.pk().name)}};
        return duplicateKeyError(t, {keyRow});
    }
    return result;
}

// Deletes the rows of the query and returns them as they were, taken from RETURNING, so no read is
// needed beforehand. Each queued change has an empty record and only the key as its old record.
StoreResult<StoredRows> TableStore::remove(const QString &tableName, const TableQuery &where)
{
    const auto found = table(tableName);
    if (!found.ok())
        return found.error();
    const TableDef &t = *found.value();
    const QList<int> all = allColumns(t);
    QString sql = QStringLiteral("DELETE FROM %1").arg(ValueCodec::quoted(t.name));
    QVariantList params;
    if (auto error = buildScope(t, where, &sql, &params))
        return *error;
    sql += QStringLiteral(" RETURNING ") + returningList(t);

    Scope scope(*this);
    if (!scope.isOpen())
        return StoreError::database(m_db.handle().lastError().text(), {});
    StoredRows deleted(&t, all);
    if (auto e = run(sql, params, &t, all, &deleted))
        return *e;
    for (qsizetype i = 0; i < deleted.size(); ++i)
        queueChange(&t, QStringLiteral("DELETE"), QJsonObject(), deleted.primaryKey(i));
    if (auto e = scope.commit())
        return *e;
    return deleted;
}

// Runs work in one transaction. Writes made through this store inside it open savepoints, and
// their changes are published together when this level commits, unless it is nested itself. When
// work returns false, the scope's destructor undoes everything.
bool TableStore::transaction(const std::function<bool()> &work, QString *error)
{
    Scope scope(*this);
    if (!scope.isOpen()) {
        if (error)
            *error = m_db.handle().lastError().text();
        return false;
    }
    if (!work()) {
        // A text that work has already put into *error is kept; the general one only fills an
        // empty string.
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

void TableStore::queueChange(const TableDef *table, const QString &type, const QJsonObject &record,
                             const QJsonObject &oldRecord)
{
    // With this set nothing is queued, so publishPending finds an empty list and the store
    // announces no changes of its own.
    if (m_ctx.changesFromDatabase)
        return;
    m_pending.append(PendingChange{table, type, record, oldRecord});
}

void TableStore::publishPending()
{
    // The list is taken over and emptied before the first publish, so a write made by a receiver
    // starts with an empty list and the changes are not sent twice.
    const QList<PendingChange> pending = std::move(m_pending);
    m_pending.clear();
    // Taken once, after the commit and from the server's clock in UTC, so all changes of one
    // transaction carry the same time.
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
