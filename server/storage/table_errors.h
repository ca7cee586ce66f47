#pragma once

#include "storage/store_error.h"
#include "storage/table_catalog.h"

#include <QString>

namespace vserver::table_errors {

// The refusals of a table operation, with PostgREST's status, code and PostgreSQL's wording, so
// that a client cannot tell this server's answer from the hosted one's.

// PGRST205: no table of that name.
StoreError unknownTable(const QString &table);
// 42703: a read names a column the table lacks.
StoreError unknownReadColumn(const TableDef &table, const QString &column);
// PGRST204: a write names a column the table lacks.
StoreError unknownWriteColumn(const TableDef &table, const QString &column);
// 23502: a required value is missing or null.
StoreError notNullViolation(const TableDef &table, const ColumnDef &column);
// 23505: a primary key is taken (details name it when known).
StoreError duplicateKey(const TableDef &table);

// PGRST100: "is." with a value that is none of null, not_null, true, false, unknown.
StoreError unparsableIsFilter(const QString &value);
// 42804: "is.true/false/unknown" on a column that is not boolean.
StoreError isNeedsBoolean(const QString &value, const ColumnDef &column);
// 42883: a pattern operator (named as PostgreSQL names it) on a column that is not text.
StoreError noPatternOperator(const ColumnDef &column, const QString &op);
// 22025: a LIKE pattern ending in its escape character.
StoreError likeEndsWithEscape();
// 2201B: a regular expression that does not compile.
StoreError invalidRegex(const QString &fault);

// 22P05: a text value of a body holds U+0000, which PostgreSQL's text cannot hold.
StoreError nulInText();
// 22021: a filter's value holds U+0000, a byte PostgreSQL refuses in UTF-8 text.
StoreError nulInFilter();

} // namespace vserver::table_errors
