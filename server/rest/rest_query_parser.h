#pragma once

#include "storage/store_error.h"
#include "storage/table_query.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

namespace vserver {

// What a /rest/v1 query string asks for.
struct RestQuery {
    TableQuery query;                   // select, filters, order, limit and offset parameters
    bool hasSelect = false;             // select= was given
    std::optional<QStringList> columns; // columns= of an insert
    QString onConflict;                 // on_conflict= of an upsert
};

// Reads PostgREST's query grammar: select=a,b:c, <column>=[not.]<op>.<value> with eq, neq, gt,
// gte, lt, lte, like and ilike ('*' standing for '%'), match, imatch, is and in.(…), or=(…) of such filters
// and and(…) of them, order=a.desc.nullslast,b, limit, offset, columns, on_conflict. A value after its
// operator is taken literally (quotes and operators inside it are data); only in.(…) lists and the values
// inside or=(…) are quoted. Grammar faults are PGRST100, reported as PostgREST words them.
class RestQueryParser {
public:
    // Bounds of one request's query; past them it is refused with 400 before any SQL is made.
    static constexpr int kMaxSelectItems = 100;
    static constexpr int kMaxFilters = 100;
    static constexpr int kMaxListValues = 1000;

    // Where a list stops following the grammar, and what it expected there.
    struct ListFault {
        qsizetype position = 0;
        QString expected;
    };

    static StoreResult<RestQuery> parse(const QList<QPair<QString, QString>> &items);

    static std::optional<StoreError> parseFilter(const QString &column, const QString &text,
                                                 RowFilter *filter);
    // or=(…): plain filters and and(…) of plain filters, values quoted where they must be.
    static std::optional<StoreError> parseAlternatives(const QString &text, FilterAlternatives *alternatives);
    static std::optional<StoreError> parseTreeFilter(const QString &text, RowFilter *filter);
    static std::optional<StoreError> parseSelect(const QString &text, QList<SelectItem> *select);
    static std::optional<StoreError> parseOrder(const QString &text, QList<OrderKey> *order);
    // A parenthesised, comma separated list whose items may be double-quoted with \" and \\;
    // an unquoted item holds neither ',' nor ')', and nothing follows the closing ')'.
    static std::optional<QStringList> parseList(const QString &text, bool parenthesised,
                                                ListFault *fault = nullptr);
};

} // namespace vserver
