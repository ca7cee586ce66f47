#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <atomic>
#include <functional>

struct sqlite3;
struct sqlite3_stmt;

namespace vserver {

// Reads an SQLite result straight from the library, on the connection QtSql opened. QtSql turns
// every cell of every row into a QVariant holding UTF-16 text; a large read spends most of its
// time there, while the reply wants UTF-8 JSON. This reads the UTF-8 bytes as they are stored.
class SqliteRows {
public:
    // The connection behind a QSQLITE database.
    static sqlite3 *connectionOf(const QSqlDatabase &db);

    static sqlite3_stmt *prepare(sqlite3 *db, const QString &sql, QString *error);
    // A statement running on db stops (SQLITE_INTERRUPT) once *stop points at a flag that is set.
    // The flag may be set from any thread; *stop itself belongs to the connection's thread.
    // A null stop takes the watch away.
    static void stopWhen(sqlite3 *db, const std::atomic_bool *const *stop);
    static void finalize(sqlite3_stmt *statement);

    // One fetched row: cells by index, as SQLite stores them.
    class Row {
    public:
        explicit Row(sqlite3_stmt *statement)
            : m_statement(statement)
        {
        }
        bool isNull(int column) const;
        qint64 integer(int column) const;
        double real(int column) const;
        QByteArrayView text(int column) const; // UTF-8, valid until the next row

    private:
        sqlite3_stmt *m_statement;
    };

    // Binds the values, steps through every row, and resets the statement for its next use.
    static bool run(sqlite3_stmt *statement, const QVariantList &params,
                    const std::function<void(const Row &)> &row, QString *error);
};

} // namespace vserver
