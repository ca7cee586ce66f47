#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace vserver {

// One column of a read, optionally renamed in the reply ("alias:column").
struct SelectItem {
    QString column;
    QString alias; // empty: the column's own name

    const QString &key() const { return alias.isEmpty() ? column : alias; }
};

// One condition on a column; every value is given as text, as a query string carries it, and is
// checked against the column's type before it reaches the database.
struct RowFilter {
    // Like and ILike: PostgreSQL's LIKE patterns; Match and IMatch: its regular expressions (~, ~*).
    enum class Op { Eq, Neq, Gt, Gte, Lt, Lte, Is, In, Like, ILike, Match, IMatch };

    QString column;
    Op op = Op::Eq;
    bool negated = false;
    QString value;      // Is: "null", "not_null", "true", "false" or "unknown"
    QStringList values; // In

    static RowFilter eq(const QString &column, const QString &value)
    {
        return {column, Op::Eq, false, value, {}};
    }
};

// Alternatives of which at least one must hold, each all of its filters: "or=(a,and(b,c))".
using FilterAlternatives = QList<QList<RowFilter>>;

struct OrderKey {
    enum class Nulls { Default, First, Last }; // Default: last when ascending, first when descending

    QString column;
    bool descending = false;
    Nulls nulls = Nulls::Default;
};

// Which rows of a table, in which order, and which columns of them.
struct TableQuery {
    QList<SelectItem> select;        // empty: every column, in table order
    QList<RowFilter> filters;        // all must hold
    QList<FilterAlternatives> anyOf; // and of each, one alternative
    QList<OrderKey> order;
    qint64 offset = 0;
    std::optional<qint64> limit;

    static TableQuery where(QList<RowFilter> filters)
    {
        TableQuery q;
        q.filters = std::move(filters);
        return q;
    }
};

} // namespace vserver
