/*
 * Runs SQL on the raw SQLite connection behind a Qt database and hands each fetched row to a
 * callback. A caller takes the handle from connectionOf, prepares a statement on it, passes it to
 * run as often as needed and finalizes it in the end. The methods keep no state of their own: what
 * lasts between calls lives in the statement and in the connection's progress handler.
 */
#include "storage/sqlite_rows.h"

#include <QSqlDriver>
#include <sqlite3.h>

namespace vserver {

sqlite3 *SqliteRows::connectionOf(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    // The variant holds the pointer itself, so data() is the address of a sqlite3* and needs one
    // more dereference.
    return *static_cast<sqlite3 *const *>(handle.data());
}

sqlite3_stmt *SqliteRows::prepare(sqlite3 *db, const QString &sql, QString *error)
{
    sqlite3_stmt *statement = nullptr;
    const QByteArray text = sql.toUtf8();
    // Text that holds no statement, such as a lone comment, compiles to SQLITE_OK with a null
    // statement, so a null result can come with *error untouched.
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &statement, nullptr) != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(statement);
        return nullptr;
    }
    return statement;
}

void SqliteRows::stopWhen(sqlite3 *db, const std::atomic_bool *const *stop)
{
    // Looked at every thousand steps of the virtual machine: a fraction of a millisecond apart,
    // at no cost a read would notice.
    constexpr int kStepsPerLook = 1000;
    if (!stop) {
        sqlite3_progress_handler(db, 0, nullptr, nullptr);
        return;
    }
    // SQLite keeps one progress handler per connection, so this replaces an earlier one. The
    // handler follows stop at each look, which lets the owner swap the flag without registering
    // again; stop itself must outlive the registration.
    sqlite3_progress_handler(
        db, kStepsPerLook,
        [](void *arg) -> int {
            const std::atomic_bool *flag = *static_cast<const std::atomic_bool *const *>(arg);
            return flag && flag->load(std::memory_order_relaxed) ? 1 : 0;
        },
        const_cast<std::atomic_bool **>(stop));
}

void SqliteRows::finalize(sqlite3_stmt *statement)
{
    sqlite3_finalize(statement);
}

bool SqliteRows::Row::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

qint64 SqliteRows::Row::integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

double SqliteRows::Row::real(int column) const
{
    return sqlite3_column_double(m_statement, column);
}

QByteArrayView SqliteRows::Row::text(int column) const
{
    // The text call comes first because it may convert the cell, and the byte count must describe
    // the converted form. A NULL cell gives an empty view.
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    return QByteArrayView(data, sqlite3_column_bytes(m_statement, column));
}

bool SqliteRows::run(sqlite3_stmt *statement, const QVariantList &params,
                     const std::function<void(const Row &)> &row, QString *error)
{
    // SQLite refuses to bind on a statement that is mid-way, and bindings outlive a reset, so both
    // are undone first.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    for (int i = 0; i < params.size(); ++i) {
        const QVariant &v = params.at(i);
        int rc = SQLITE_OK;
        if (v.isNull()) {
            rc = sqlite3_bind_null(statement, i + 1);
        } else {
            switch (v.typeId()) {
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::LongLong:
                rc = sqlite3_bind_int64(statement, i + 1, v.toLongLong());
                break;
            case QMetaType::Double:
                rc = sqlite3_bind_double(statement, i + 1, v.toDouble());
                break;
            default: {
                // This buffer dies with the case block, hence SQLITE_TRANSIENT, which makes SQLite
                // copy it.
                const QByteArray text = v.toString().toUtf8();
                rc =
                    sqlite3_bind_text(statement, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            }
            }
        }
        if (rc != SQLITE_OK) {
            *error = QString::fromUtf8(sqlite3_errstr(rc));
            return false;
        }
    }
    const Row current(statement);
    int rc;
    // An interrupt or error can end the loop after some rows were delivered, so on false the
    // caller must drop what its callback gathered.
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        row(current);
    if (rc != SQLITE_DONE)
        *error = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(statement)));
    // Reset at once: a statement left mid-way would hold the database's read lock.
    sqlite3_reset(statement);
    return rc == SQLITE_DONE;
}

} // namespace vserver
