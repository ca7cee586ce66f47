#pragma once

#include "core/database.h"
#include "storage/sqlite_rows.h"
#include "storage/store_error.h"
#include "storage/table_catalog.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QVariant>
#include <optional>

namespace vserver {

// Moves values between the wire and the database for one dialect: checks a JSON value or a
// filter text against a column's type (refusing it as PostgreSQL would, 22P02 and kin), makes
// the bound parameter, and renders a fetched cell as the JSON PostgreSQL would write.
class ValueCodec {
public:
    explicit ValueCodec(Database::Dialect dialect)
        : m_dialect(dialect)
    {
    }

    // A value from a request body. JSON null is SQL NULL.
    std::optional<QVariant> fromJson(const ColumnDef &column, const QJsonValue &value,
                                     StoreError *error) const;
    // A filter operand, given as text.
    std::optional<QVariant> fromText(const ColumnDef &column, const QString &text, StoreError *error) const;

    // The placeholder for a bound value of the column ("?", or "?::bigint" on PostgreSQL).
    QString placeholder(const ColumnDef &column) const;
    // What to select so that appendCell can render the column.
    QString selectExpression(const ColumnDef &column) const;
    // Appends the JSON text of one fetched cell.
    void appendCell(QByteArray &out, const ColumnDef &column, const QVariant &cell) const;
    // The same for a cell read from SQLite directly.
    static void appendSqliteCell(QByteArray &out, const ColumnDef &column, const SqliteRows::Row &row,
                                 int index);

    static QString quoted(const QString &identifier);

private:
    std::optional<QVariant> fromScalarText(const ColumnDef &column, const QString &text,
                                           StoreError *error) const;

    Database::Dialect m_dialect;
};

} // namespace vserver
