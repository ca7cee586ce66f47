#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// A read of one table as PostgREST understands it: columns, filters, one sort column and an
// optional limit. It only describes the read; PostgrestClient runs it (and pages through the
// server's row cap).
class PostgrestQuery {
public:
    enum class Direction { Ascending, Descending };

    // One condition of an or=(…): column, operator (eq, ilike, imatch…) and value as written.
    struct Condition {
        QString column;
        QString op;
        QString value;
    };

    explicit PostgrestQuery(QString table);

    // Columns to return; all of them ("*") unless given.
    PostgrestQuery &select(const QStringList &columns);
    PostgrestQuery &eq(const QString &column, const QString &value);
    PostgrestQuery &gte(const QString &column, const QString &value);
    PostgrestQuery &lt(const QString &column, const QString &value);
    // Rows that meet at least one of the conditions (PostgREST's or=(…), each value quoted);
    // several calls must each hold. Without conditions the call adds nothing.
    PostgrestQuery &anyOf(const QList<Condition> &conditions);
    // Sort on one column with empty values last, whatever the direction.
    PostgrestQuery &order(const QString &column, Direction direction = Direction::Descending);
    PostgrestQuery &limit(int rows);
    // The unique column that breaks ties, so that pages neither overlap nor skip ("id").
    PostgrestQuery &uniqueKey(const QString &column);

    const QString &table() const { return m_table; }
    std::optional<int> rowLimit() const { return m_limit; }

    // The query string of one page: select, filters, order (completed by the unique key) and,
    // when given, offset and limit. Every name and value is percent-encoded.
    QByteArray pageQuery(std::optional<qint64> offset, std::optional<qint64> limit) const;

    // The query string of the page that follows the row `last` in the read's order (the first page
    // when there is none): the filters, then a filter that keeps only rows after `last`, so that
    // rows inserted or deleted meanwhile shift nothing. In key order that is "key > last key";
    // under an order of its own, "after last's value, or equal to it with a greater key", with
    // empty values last. Fails when `last` lacks a value it must continue from.
    std::optional<QByteArray> pageAfter(const QJsonObject *last, std::optional<qint64> limit) const;
    // The fields of `last` that pageAfter reads: the unique key, and the order column if any.
    QStringList continuationKeys() const;

    // Percent-encodes every byte of the UTF-8 text outside RFC 3986 "unreserved", so that
    // PostgREST, which turns '+' into a blank before parsing, sees exactly what was meant.
    static QByteArray encode(const QString &text);

private:
    struct Filter {
        QString column;
        QString op;
        QString value;
    };

    QString m_table;
    QStringList m_columns;
    QList<Filter> m_filters;
    QStringList m_alternatives; // the or=(…) trees, written out
    QString m_orderColumn;
    Direction m_direction = Direction::Descending;
    std::optional<int> m_limit;
    QString m_uniqueKey = QStringLiteral("id");

    QByteArray baseQuery() const;
    QByteArray orderQuery() const;
};
