#pragma once

#include "storage/table_catalog.h"
#include "storage/table_query.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QJsonObject>
#include <QList>

namespace vserver {

// Rows as the database gave them back, each cell already JSON text as PostgREST renders it.
// Keeps the table's column order, which a QJsonObject cannot.
class StoredRows {
public:
    StoredRows() = default;
    StoredRows(const TableDef *table, QList<int> columns);

    void append(QByteArrayList cells) { m_rows.append(std::move(cells)); }

    qsizetype size() const { return m_rows.size(); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    const TableDef *table() const { return m_table; }

    // The row as JSON text in column order, or only the selected items.
    QByteArray jsonObject(qsizetype row, const QList<SelectItem> &select = {}) const;
    // All rows as PostgREST writes an array: "[{…}, \n {…}]", "[]" when empty.
    QByteArray jsonArray(const QList<SelectItem> &select = {}) const;

    QJsonObject object(qsizetype row) const;
    QList<QJsonObject> objects() const;
    // {"<primary key>": value} of a row, as change feeds report an old row.
    QJsonObject primaryKey(qsizetype row) const;
    // The cell's JSON text, or an empty array when the column was not fetched.
    QByteArray cell(qsizetype row, const QString &column) const;

private:
    const TableDef *m_table = nullptr;
    QList<int> m_columns; // table column index of every cell
    QList<QByteArrayList> m_rows;
};

} // namespace vserver
