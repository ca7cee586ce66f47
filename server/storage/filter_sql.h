#pragma once

#include "core/database.h"
#include "storage/sql_dialect.h"
#include "storage/store_error.h"
#include "storage/table_catalog.h"
#include "storage/table_query.h"
#include "storage/value_codec.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <optional>

namespace vserver {

// Writes a request's filters, order and selected columns as SQL for one dialect. Every value
// becomes a bound parameter, checked against its column's type first; every name is a column of
// the catalogue's table. Each call appends to the SQL and parameters it is given, or returns the
// refusal PostgREST would give.
class FilterSql {
public:
    explicit FilterSql(Database::Dialect dialect)
        : m_codec(dialect)
        , m_dialect(dialect)
    {
    }

    // " WHERE …" for all the filters and, of every group of alternatives, one.
    std::optional<StoreError> where(const TableDef &table, const QList<RowFilter> &filters, QString *sql,
                                    QVariantList *params, const QList<FilterAlternatives> &anyOf = {}) const;
    // " ORDER BY …", PostgreSQL's NULL placement spelled out.
    std::optional<StoreError> order(const TableDef &table, const QList<OrderKey> &keys, QString *sql) const;
    // Whether every selected column exists.
    std::optional<StoreError> checkSelect(const TableDef &table, const QList<SelectItem> &select) const;
    // The WHERE clause that picks the rows of a write; with order/limit/offset, by primary key.
    std::optional<StoreError> writeScope(const TableDef &table, const TableQuery &rows, QString *sql,
                                         QVariantList *params) const;

private:
    std::optional<StoreError> term(const TableDef &table, const RowFilter &f, QString *term,
                                   QVariantList *params) const;
    // Why a pattern filter (like, ilike, match, imatch) cannot run on that column, if it cannot.
    std::optional<StoreError> patternFault(const ColumnDef &column, const RowFilter &f) const;

    ValueCodec m_codec;
    SqlDialect m_dialect;
};

} // namespace vserver
