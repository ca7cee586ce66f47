#pragma once

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace vserver {

// The value types the tables use, named after their PostgreSQL types.
enum class ColumnType { Text, Int8, Int4, Float8, Bool, Jsonb, Timestamptz };

// How a column is filled when an insert leaves it out.
enum class ColumnDefault {
    None,
    Now,      // the time of the insert
    Uuid,     // a random UUID as text
    Identity, // the next number of the table's sequence
    Value,    // ColumnDef::defaultValue, as SQL literal text
};

struct ColumnDef {
    QString name;
    ColumnType type = ColumnType::Text;
    bool notNull = false;
    ColumnDefault defaultKind = ColumnDefault::None;
    QString defaultValue; // for ColumnDefault::Value: 'pending', 50, true…
};

struct TableDef {
    QString name;
    QList<ColumnDef> columns;
    int primaryKey = 0; // index into columns

    int columnIndex(const QString &column) const;
    const ColumnDef &pk() const { return columns.at(primaryKey); }
};

// The tables the REST interface and the server's own writers reach. Nothing outside this list
// can be named by a client.
class TableCatalog {
public:
    static const TableCatalog &instance();

    const TableDef *table(const QString &name) const;
    const QList<TableDef> &tables() const { return m_tables; }

private:
    TableCatalog();
    QList<TableDef> m_tables;
};

// "text", "int8", "timestamptz"… as change feeds name the types.
QString pgTypeName(ColumnType type);
// "bigint", "timestamp with time zone"… as PostgreSQL's error messages name them.
QString pgTypeDisplayName(ColumnType type);
// [{"name": …, "type": …}] of the table's columns in order, as change feeds describe a row.
QJsonArray columnTypes(const TableDef &table);

} // namespace vserver
