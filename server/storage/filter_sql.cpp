/*
 * Turns a table request's filters, ordering and row range into SQL text with bound values beside
 * it. The path for a filter runs from where() through term(), which checks column and value and
 * yields one condition; where() then joins the conditions, and writeScope() wraps where() and
 * order() for writes. SQL text and values grow side by side, so each value must be appended in the
 * order its placeholder appears. A refusal comes back as a StoreError; the values list may already
 * have grown by then, so the caller has to drop both.
 */
#include "storage/filter_sql.h"

#include "core/text_patterns.h"
#include "storage/table_errors.h"

#include <QStringList>
#include <algorithm>

namespace vserver {

namespace {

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
    // These operators get their own branches in term(), which calls this function only from its
    // default branch, so the empty result below never reaches a statement.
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

// A negated bound is left out because term() writes it as NOT (...), which does not give SQLite a
// range to start or stop at.
bool isBound(const RowFilter &f)
{
    return !f.negated && (f.op == RowFilter::Op::Gt || f.op == RowFilter::Op::Gte ||
                          f.op == RowFilter::Op::Lt || f.op == RowFilter::Op::Lte);
}

bool isLowerBound(const RowFilter &f)
{
    return f.op == RowFilter::Op::Gt || f.op == RowFilter::Op::Gte;
}

// SQLite walks an index from the first lower bound of its column that it finds among the terms
// to the first upper bound, and checks every other bound row by row: a page of a range read by
// key (`id=gte.<start of the range>&id=gt.<last key read>`) walked the range from its start
// again, and a range read page by page grew with the square of its rows. The tightest bound of
// each column and side comes first; the terms and the rows they select stay the same.
QList<RowFilter> tightestBoundsFirst(const TableDef &table, const QList<RowFilter> &filters,
                                     const ValueCodec &codec)
{
    // Holds positions in filters rather than copies, so the second pass below can tell which
    // filters have already been placed.
    QList<qsizetype> tightest; // one a column and side
    for (qsizetype i = 0; i < filters.size(); ++i) {
        const RowFilter &f = filters.at(i);
        const int column = table.columnIndex(f.column);
        if (!isBound(f) || column < 0)
            continue;
        // A value that does not parse is passed over here without a report; the filter stays in
        // the list, and term() parses it again and returns the error.
        StoreError ignored;
        const std::optional<QVariant> value = codec.fromText(table.columns.at(column), f.value, &ignored);
        if (!value)
            continue;
        // Lower and upper bounds compete separately: id > 5 and id < 90 are both kept, while id >
        // 5 and id >= 3 contend for one place.
        const auto same = std::find_if(tightest.begin(), tightest.end(), [&](qsizetype t) {
            return filters.at(t).column == f.column && isLowerBound(filters.at(t)) == isLowerBound(f);
        });
        if (same == tightest.end()) {
            tightest.append(i);
            continue;
        }
        const RowFilter &held = filters.at(*same);
        // Dereferencing is sound because a filter enters tightest only after its value has parsed
        // for this same column.
        const QVariant heldValue = *codec.fromText(table.columns.at(column), held.value, &ignored);
        // Compares the parsed values, not the request's text. If the two cannot be ordered, the
        // earlier filter keeps its place, which affects only the order of the terms.
        const QPartialOrdering order = QVariant::compare(*value, heldValue);
        // At equal values the strict operator is tighter: id > 40 replaces id >= 40, since it also
        // shuts out the row with 40.
        const bool strictOverInclusive = order == QPartialOrdering::Equivalent &&
                                         (f.op == RowFilter::Op::Gt || f.op == RowFilter::Op::Lt) &&
                                         held.op != f.op;
        if ((isLowerBound(f) ? order == QPartialOrdering::Greater : order == QPartialOrdering::Less) ||
            strictOverInclusive)
            *same = i;
    }
    if (tightest.isEmpty())
        return filters;
    // Replacing an entry can leave the positions out of order, and binary_search below needs them
    // ascending. With id >= 10, id < 90, id > 40 the list becomes 2, 1 and is sorted to 1, 2; the
    // result reads id < 90, id > 40, id >= 10.
    std::sort(tightest.begin(), tightest.end());
    QList<RowFilter> ordered;
    ordered.reserve(filters.size());
    for (qsizetype i : tightest)
        ordered.append(filters.at(i));
    for (qsizetype i = 0; i < filters.size(); ++i) {
        if (!std::binary_search(tightest.begin(), tightest.end(), i))
            ordered.append(filters.at(i));
    }
    return ordered;
}

} // namespace

// Builds one condition and writes it to out only on success. Negation wraps the finished
// condition, so SQL's three-valued logic still applies: NOT (x = 5) does not select rows where x
// is NULL.
std::optional<StoreError> FilterSql::term(const TableDef &table, const RowFilter &f, QString *out,
                                          QVariantList *params) const
{
    const int index = table.columnIndex(f.column);
    if (index < 0)
        return table_errors::unknownReadColumn(table, f.column);
    const ColumnDef &column = table.columns.at(index);
    // Covers the single value and the list alike, before either is parsed or bound; PostgreSQL
    // text cannot hold a zero character.
    if (f.value.contains(QChar(0)) ||
        std::any_of(f.values.begin(), f.values.end(), [](const QString &v) { return v.contains(QChar(0)); }))
        return table_errors::nulInFilter();
    const QString name = ValueCodec::quoted(column.name);
    QString term;
    StoreError error;
    switch (f.op) {
    case RowFilter::Op::Is: {
        // Lowercased so that NULL or True in a request is accepted too; the refusal for an unknown
        // word still quotes the value as it was sent.
        const QString v = f.value.toLower();
        const bool boolTest =
            v == QLatin1String("true") || v == QLatin1String("false") || v == QLatin1String("unknown");
        if (v == QLatin1String("null")) {
            term = name + QStringLiteral(" IS NULL");
        } else if (v == QLatin1String("not_null")) {
            term = name + QStringLiteral(" IS NOT NULL");
        } else if (!boolTest) {
            return table_errors::unparsableIsFilter(f.value);
        } else if (column.type != ColumnType::Bool) {
            return table_errors::isNeedsBoolean(v, column);
        } else if (v == QLatin1String("unknown")) {
            // An unknown boolean is a NULL one, so this gives the same SQL as the null test, but
            // only for boolean columns.
            term = name + QStringLiteral(" IS NULL");
        } else {
            term = name +
                   (v == QLatin1String("true") ? QStringLiteral(" IS TRUE") : QStringLiteral(" IS FALSE"));
        }
        break;
    }
    case RowFilter::Op::In: {
        if (f.values.isEmpty()) {
            // An empty list matches no row, and IN () is a syntax error in PostgreSQL. Negated, it
            // becomes NOT (1 = 0) and matches every row, including those with NULL in the column.
            term = QStringLiteral("1 = 0");
            break;
        }
        QStringList marks;
        for (const QString &value : f.values) {
            const auto bound = m_codec.fromText(column, value, &error);
            if (!bound)
                return error;
            // Value and mark are added in the same pass, so three values give three marks in the
            // same order.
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
        // The pattern is bound as it stands, without the codec, because patternFault() has just
        // confirmed a text column.
        params->append(f.value);
        term = m_dialect.patternTerm(name, f.op);
        break;
    }
    default: {
        const auto bound = m_codec.fromText(column, f.value, &error);
        if (!bound)
            return error;
        params->append(*bound);
        term = name + comparison(f.op) + m_codec.placeholder(column);
    }
    }
    *out = f.negated ? QStringLiteral("NOT (") + term + QLatin1Char(')') : term;
    return std::nullopt;
}

// Tests the column type first, then the pattern by its kind. LIKE patterns are checked for both
// dialects, regular expressions only where the database is not PostgreSQL.
std::optional<StoreError> FilterSql::patternFault(const ColumnDef &column, const RowFilter &f) const
{
    // PostgreSQL has these operators for text only, and PostgREST passes its refusal on.
    if (column.type != ColumnType::Text)
        return table_errors::noPatternOperator(column, SqlDialect::patternOperator(f.op));
    if (f.op == RowFilter::Op::Like || f.op == RowFilter::Op::ILike) {
        if (!TextPatterns::likeAsRegex(f.value))
            return table_errors::likeEndsWithEscape();
        return std::nullopt;
    }
    // PostgreSQL judges its own expressions; SQLite's stand-in is judged before the statement runs.
    if (!m_dialect.isPostgres()) {
        if (auto fault = TextPatterns::regexFault(f.value))
            return table_errors::invalidRegex(*fault);
    }
    return std::nullopt;
}

// Appends nothing to sql when there are no terms, so the statement then covers the whole table.
// The text is added only after every term has succeeded.
std::optional<StoreError> FilterSql::where(const TableDef &table, const QList<RowFilter> &filters,
                                           QString *sql, QVariantList *params,
                                           const QList<FilterAlternatives> &anyOf) const
{
    QStringList terms;
    for (const RowFilter &f :
         m_dialect.isPostgres() ? filters : tightestBoundsFirst(table, filters, m_codec)) {
        QString one;
        if (auto error = term(table, f, &one, params))
            return error;
        terms.append(one);
    }
    // Each group becomes an OR of ANDs: alternatives {a = 1, b = 2} and {c = 3} give ((a = 1 AND b
    // = 2) OR (c = 3)). The outer brackets keep the OR from mixing with the surrounding ANDs.
    for (const FilterAlternatives &alternatives : anyOf) {
        QStringList options;
        for (const QList<RowFilter> &all : alternatives) {
            QStringList parts;
            for (const RowFilter &f : all) {
                QString one;
                if (auto error = term(table, f, &one, params))
                    return error;
                parts.append(one);
            }
            // An alternative without filters holds for every row, while a group without
            // alternatives, below, holds for none.
            options.append(parts.isEmpty()
                               ? QStringLiteral("1 = 1")
                               : QLatin1Char('(') + parts.join(QStringLiteral(" AND ")) + QLatin1Char(')'));
        }
        terms.append(options.isEmpty()
                         ? QStringLiteral("1 = 0")
                         : QLatin1Char('(') + options.join(QStringLiteral(" OR ")) + QLatin1Char(')'));
    }
    if (!terms.isEmpty())
        *sql += QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
    return std::nullopt;
}

std::optional<StoreError> FilterSql::order(const TableDef &table, const QList<OrderKey> &keys,
                                           QString *sql) const
{
    QStringList terms;
    for (const OrderKey &key : keys) {
        if (table.columnIndex(key.column) < 0)
            return table_errors::unknownReadColumn(table, key.column);
        // Ascending therefore puts NULLs last and descending puts them first, unless the key says
        // otherwise. Writing it out matters because SQLite by default sorts NULLs as the smallest
        // value.
        bool nullsFirst = key.descending; // PostgreSQL: NULLs sort as the largest value
        if (key.nulls != OrderKey::Nulls::Default)
            nullsFirst = key.nulls == OrderKey::Nulls::First;
        terms.append(ValueCodec::quoted(key.column) +
                     (key.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC")) +
                     (nullsFirst ? QStringLiteral(" NULLS FIRST") : QStringLiteral(" NULLS LAST")));
    }
    if (!terms.isEmpty())
        *sql += QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
    return std::nullopt;
}

std::optional<StoreError> FilterSql::checkSelect(const TableDef &table, const QList<SelectItem> &select) const
{
    for (const SelectItem &item : select) {
        if (table.columnIndex(item.column) < 0)
            return table_errors::unknownReadColumn(table, item.column);
    }
    return std::nullopt;
}

std::optional<StoreError> FilterSql::writeScope(const TableDef &table, const TableQuery &rows, QString *sql,
                                                QVariantList *params) const
{
    const bool ranged = rows.limit.has_value() || rows.offset > 0;
    if (!ranged) {
        // Without a range the order cannot change which rows are written, so it is only checked
        // for unknown columns and its SQL is thrown away.
        if (!rows.order.isEmpty()) {
            QString ignored;
            if (auto error = order(table, rows.order, &ignored))
                return error;
        }
        return where(table, rows.filters, sql, params, rows.anyOf);
    }
    // A range needs a subquery that sorts and cuts the rows first; the write then takes the rows
    // whose primary key is in that result. Without order keys, the database decides which rows
    // fall inside the limit.
    const QString pk = ValueCodec::quoted(table.pk().name);
    QString inner = QStringLiteral("SELECT %1 FROM %2").arg(pk, ValueCodec::quoted(table.name));
    if (auto error = where(table, rows.filters, &inner, params, rows.anyOf))
        return error;
    if (auto error = order(table, rows.order, &inner))
        return error;
    inner += QStringLiteral(" LIMIT ? OFFSET ?");
    // Both marks are always in the text, so a missing or negative limit is bound as the largest
    // 64-bit number, meaning no limit. These two values must follow those of the filters, whose
    // marks come earlier.
    params->append(QVariant(rows.limit.value_or(-1) < 0 ? qint64(INT64_MAX) : *rows.limit));
    params->append(QVariant(rows.offset));
    *sql += QStringLiteral(" WHERE %1 IN (%2)").arg(pk, inner);
    return std::nullopt;
}

} // namespace vserver
