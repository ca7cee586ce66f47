#pragma once

#include "core/database.h"
#include "storage/table_catalog.h"
#include "storage/table_query.h"

#include <QString>

namespace vserver {

// What SQLite and PostgreSQL spell differently in the statements the table store writes.
class SqlDialect {
public:
    explicit SqlDialect(Database::Dialect dialect)
        : m_dialect(dialect)
    {
    }

    bool isPostgres() const { return m_dialect == Database::Dialect::Postgres; }

    // What a VALUES tuple holds for a column its row leaves out.
    QString defaultExpression(const ColumnDef &column) const;
    // The pattern filter (like, ilike, match, imatch) on a quoted column, its pattern bound after.
    QString patternTerm(const QString &column, RowFilter::Op op) const;
    // What a read with an OFFSET and no LIMIT needs before its OFFSET.
    QString offsetWithoutLimit() const;
    // Opens a read-only transaction in which every statement sees the same rows.
    QString beginReadSnapshot() const;
    // The SQLSTATE of a failed statement: SQLite gives none, so its unique violation is named
    // as PostgreSQL names it.
    QString sqlState(const QString &nativeCode, const QString &text) const;

    // PostgreSQL's operator for a pattern filter, as its errors name it.
    static QString patternOperator(RowFilter::Op op);

private:
    Database::Dialect m_dialect;
};

} // namespace vserver
