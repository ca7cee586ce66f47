#include "backend/postgrest_query.h"

PostgrestQuery::PostgrestQuery(QString table)
    : m_table(std::move(table))
{
}

PostgrestQuery &PostgrestQuery::select(const QStringList &columns)
{
    m_columns = columns;
    return *this;
}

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

PostgrestQuery &PostgrestQuery::order(const QString &column, Direction direction)
{
    m_orderColumn = column;
    m_direction = direction;
    return *this;
}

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

QByteArray PostgrestQuery::encode(const QString &text)
{
    return QByteArray(text.toUtf8()).toPercentEncoding();
}

QByteArray PostgrestQuery::pageQuery(std::optional<qint64> offset, std::optional<qint64> limit) const
{
    QByteArray query = "select=";
    query += encode(m_columns.isEmpty() ? QStringLiteral("*") : m_columns.join(QLatin1Char(',')));
    for (const Filter &filter : m_filters) {
        query += '&' + encode(filter.column) + '=' + encode(filter.op + QLatin1Char('.') + filter.value);
    }

    // Offsets only mean something over a total order, so the unique key always closes the sort.
    QStringList keys;
    if (!m_orderColumn.isEmpty()) {
        keys << m_orderColumn +
                    (m_direction == Direction::Descending ? QStringLiteral(".desc")
                                                          : QStringLiteral(".asc")) +
                    QStringLiteral(".nullslast");
    }
    if (!m_uniqueKey.isEmpty() && m_uniqueKey != m_orderColumn)
        keys << m_uniqueKey + QStringLiteral(".asc");
    if (!keys.isEmpty())
        query += "&order=" + encode(keys.join(QLatin1Char(',')));

    if (offset && *offset > 0)
        query += "&offset=" + QByteArray::number(*offset);
    if (limit)
        query += "&limit=" + QByteArray::number(*limit);
    return query;
}
