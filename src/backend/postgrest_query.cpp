/*
 * Collects a table read through chained setters and turns it into the encoded query string of a
 * PostgREST request. Filters and alternatives pile up, while columns, order, limit and unique key
 * keep the last value set. Both page builders share the same columns, filters and order, but one
 * skips rows by offset and the other adds a condition that starts after a given row. That
 * condition has to mirror the sort, so a change to the order clause needs a matching change in the
 * comparisons, or pages would skip or repeat rows.
 */
#include "backend/postgrest_query.h"

#include <QJsonValue>
#include <cmath>

PostgrestQuery::PostgrestQuery(QString table)
    : m_table(std::move(table))
{
}

PostgrestQuery &PostgrestQuery::select(const QStringList &columns)
{
    m_columns = columns;
    return *this;
}

// Filters add up and a row must meet them all, so gte and lt on one column select a half-open
// range.
PostgrestQuery &PostgrestQuery::eq(const QString &column, const QString &value)
{
    m_filters.append({column, QStringLiteral("eq"), value});
    return *this;
}

PostgrestQuery &PostgrestQuery::gte(const QString &column, const QString &value)
{
    m_filters.append({column, QStringLiteral("gte"), value});
    return *this;
}

PostgrestQuery &PostgrestQuery::lt(const QString &column, const QString &value)
{
    m_filters.append({column, QStringLiteral("lt"), value});
    return *this;
}

PostgrestQuery &PostgrestQuery::order(const QString &column, Direction direction)
{
    m_orderColumn = column;
    m_direction = direction;
    return *this;
}

// Only stored here: the builders below take a page's limit from their argument, not from this
// value.
PostgrestQuery &PostgrestQuery::limit(int rows)
{
    m_limit = rows;
    return *this;
}

PostgrestQuery &PostgrestQuery::uniqueKey(const QString &column)
{
    m_uniqueKey = column;
    return *this;
}

// Escapes separators as well, so a value such as a&b travels as a%26b and cannot start another
// parameter.
QByteArray PostgrestQuery::encode(const QString &text)
{
    return QByteArray(text.toUtf8()).toPercentEncoding();
}

namespace {
QString quoted(QString value);
} // namespace

PostgrestQuery &PostgrestQuery::anyOf(const QList<Condition> &conditions)
{
    // An empty list adds no condition: the read keeps the rows its other filters allow, rather
    // than none.
    if (conditions.isEmpty())
        return *this;
    QStringList items;
    for (const Condition &condition : conditions)
        items.append(condition.column + QLatin1Char('.') + condition.op + QLatin1Char('.') +
                     quoted(condition.value));
    m_alternatives.append(QLatin1Char('(') + items.join(QLatin1Char(',')) + QLatin1Char(')'));
    return *this;
}

QByteArray PostgrestQuery::baseQuery() const
{
    QByteArray query = "select=";
    query += encode(m_columns.isEmpty() ? QStringLiteral("*") : m_columns.join(QLatin1Char(',')));
    for (const Filter &filter : m_filters) {
        query += '&' + encode(filter.column) + '=' + encode(filter.op + QLatin1Char('.') + filter.value);
    }
    for (const QString &tree : m_alternatives)
        query += "&or=" + encode(tree);
    return query;
}

QByteArray PostgrestQuery::orderQuery() const
{
    // Pages only follow one another over a total order, so the unique key always closes the sort.
    QStringList keys;
    if (!m_orderColumn.isEmpty()) {
        keys << m_orderColumn +
                    (m_direction == Direction::Descending ? QStringLiteral(".desc")
                                                          : QStringLiteral(".asc")) +
                    QStringLiteral(".nullslast");
    }
    if (!m_uniqueKey.isEmpty() && m_uniqueKey != m_orderColumn)
        keys << m_uniqueKey + QStringLiteral(".asc");
    if (keys.isEmpty())
        return {};
    return "&order=" + encode(keys.join(QLatin1Char(',')));
}

QByteArray PostgrestQuery::pageQuery(std::optional<qint64> offset, std::optional<qint64> limit) const
{
    QByteArray query = baseQuery() + orderQuery();
    if (offset && *offset > 0)
        query += "&offset=" + QByteArray::number(*offset);
    if (limit)
        query += "&limit=" + QByteArray::number(*limit);
    return query;
}

namespace {

// A value as a filter names it: text as it is, numbers in full, true and false.
std::optional<QString> filterValue(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Below this bound a double holds whole numbers exactly, so the cast loses nothing; other
        // numbers get 17 digits, enough to tell any two doubles apart.
        if (std::trunc(number) == number && std::abs(number) < 9007199254740992.0)
            return QString::number(qint64(number));
        return QString::number(number, 'g', 17);
    }
    return std::nullopt;
}

// A value inside a logic tree (or=(…)): quoted, so that commas, dots and parentheses in it stay
// part of the value.
QString quoted(QString value)
{
    // Backslashes go first; otherwise those added before quotes would be doubled in turn. The text
    // a"b becomes a\"b.
    value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + value + QLatin1Char('"');
}

} // namespace

QStringList PostgrestQuery::continuationKeys() const
{
    if (m_orderColumn.isEmpty() || m_orderColumn == m_uniqueKey)
        return {m_uniqueKey};
    return {m_uniqueKey, m_orderColumn};
}

std::optional<QByteArray> PostgrestQuery::pageAfter(const QJsonObject *last,
                                                    std::optional<qint64> limit) const
{
    QByteArray query = baseQuery();
    if (last) {
        if (m_uniqueKey.isEmpty())
            return std::nullopt;
        // The key is read from the row itself, so a select that leaves its column out cannot go
        // past the first page.
        const std::optional<QString> key = filterValue(last->value(m_uniqueKey));
        if (!key)
            return std::nullopt;
        // With the key as the only sort, one comparison is enough; it turns to lt only when the
        // key itself is ordered descending.
        if (m_orderColumn.isEmpty() || m_orderColumn == m_uniqueKey) {
            const bool descending = m_orderColumn == m_uniqueKey && m_direction == Direction::Descending;
            query += '&' + encode(m_uniqueKey) + '=' +
                     encode((descending ? QStringLiteral("lt.") : QStringLiteral("gt.")) + *key);
        } else {
            const QJsonValue sorted = last->value(m_orderColumn);
            if (sorted.isNull() || sorted.isUndefined()) {
                // Empty values come last: only the rest of them, by key.
                query += '&' + encode(m_orderColumn) + "=is.null";
                query += '&' + encode(m_uniqueKey) + '=' + encode(QStringLiteral("gt.") + *key);
            } else {
                const std::optional<QString> value = filterValue(sorted);
                if (!value)
                    return std::nullopt;
                const QString beyond =
                    m_direction == Direction::Descending ? QStringLiteral("lt") : QStringLiteral("gt");
                // Sorting t descending with key id, after a row with t 5 and id 7, this gives
                // (t.lt."5",and(t.eq."5",id.gt."7"),t.is.null): smaller values, then ties with a
                // later key, then the empty values sorted last. The key is compared with gt in
                // both directions because orderQuery sorts ties ascending. Filling all places in
                // one arg call keeps a %1 inside a value from being replaced.
                const QString tree =
                    QStringLiteral("(%1.%2.%3,and(%1.eq.%3,%4.gt.%5),%1.is.null)")
                        .arg(m_orderColumn, beyond, quoted(*value), m_uniqueKey, quoted(*key));
                query += "&or=" + encode(tree);
            }
        }
    }
    query += orderQuery();
    if (limit)
        query += "&limit=" + QByteArray::number(*limit);
    return query;
}
