/*
 * Builds the refusals that the store and its filters return before or instead of a database error.
 * Each function fills a fixed status, code and message pattern through StoreError::make() and
 * touches no database or shared state. Clients may match on these texts, so their wording, quotes
 * and punctuation are part of the interface.
 */
#include "storage/table_errors.h"

namespace vserver::table_errors {

StoreError unknownTable(const QString &table)
{
    return StoreError::make(
        404, QStringLiteral("PGRST205"),
        QStringLiteral("Could not find the table 'public.%1' in the schema cache").arg(table));
}

StoreError unknownReadColumn(const TableDef &table, const QString &column)
{
    // Both names go into one arg() call, which fills the places in a single pass: a "%2" inside
    // the first name stays as it is.
    return StoreError::make(400, QStringLiteral("42703"),
                            QStringLiteral("column %1.%2 does not exist").arg(table.name, column));
}

StoreError unknownWriteColumn(const TableDef &table, const QString &column)
{
    // The column comes before the table here, the reverse of unknownReadColumn().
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

StoreError duplicateKey(const TableDef &table)
{
    // PostgreSQL names a primary key's constraint after its table by default, so orders_velora
    // gives "orders_velora_pkey". The details stay null until TableStore::duplicateKeyError()
    // finds the key.
    return StoreError::make(
        409, QStringLiteral("23505"),
        QStringLiteral("duplicate key value violates unique constraint \"%1_pkey\"").arg(table.name));
}

StoreError unparsableIsFilter(const QString &value)
{
    return StoreError::make(400, QStringLiteral("PGRST100"),
                            QStringLiteral("failed to parse filter (is.%1)").arg(value));
}

StoreError isNeedsBoolean(const QString &value, const ColumnDef &column)
{
    // The value "true" on a text column reads "argument of IS TRUE must be type boolean, not type
    // text".
    return StoreError::make(400, QStringLiteral("42804"),
                            QStringLiteral("argument of IS %1 must be type boolean, not type %2")
                                .arg(value.toUpper(), pgTypeDisplayName(column.type)));
}

StoreError noPatternOperator(const ColumnDef &column, const QString &op)
{
    // The display name of Jsonb is "json", but this message needs the real type: the operator ~~
    // on such a column gives "operator does not exist: jsonb ~~ unknown".
    const QString type =
        column.type == ColumnType::Jsonb ? pgTypeName(column.type) : pgTypeDisplayName(column.type);
    StoreError e = StoreError::make(404, QStringLiteral("42883"),
                                    QStringLiteral("operator does not exist: %1 %2 unknown").arg(type, op));
    e.hint = QStringLiteral("No operator matches the given name and argument types. You might need to "
                            "add explicit type casts.");
    return e;
}

StoreError likeEndsWithEscape()
{
    return StoreError::make(400, QStringLiteral("22025"),
                            QStringLiteral("LIKE pattern must not end with escape character"));
}

StoreError invalidRegex(const QString &fault)
{
    return StoreError::make(400, QStringLiteral("2201B"),
                            QStringLiteral("invalid regular expression: ") + fault);
}

StoreError nulInText()
{
    return StoreError::make(400, QStringLiteral("22P05"),
                            QStringLiteral("unsupported Unicode escape sequence"),
                            QStringLiteral("\\u0000 cannot be converted to text."));
}

StoreError nulInFilter()
{
    return StoreError::make(400, QStringLiteral("22021"),
                            QStringLiteral("invalid byte sequence for encoding \"UTF8\": 0x00"));
}

} // namespace vserver::table_errors
