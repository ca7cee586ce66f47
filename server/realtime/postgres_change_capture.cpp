#include "realtime/postgres_change_capture.h"

#include "core/velora_server.h"
#include "storage/reader_pool.h"
#include "storage/table_catalog.h"
#include "storage/value_codec.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSet>
#include <QSqlDriver>
#include <QStringList>

namespace vserver {

namespace {

// The trigger function spells this name out in its pg_notify call, so the two must change
// together.
const QString kChannel = QStringLiteral("velora_row_changes");
// Logged changes are kept this long, then pruned: long enough for every listening server to have
// read them, and several servers may share one database.
constexpr int kPruneIntervalMs = 60 * 1000;

// The function runs with the UTC time zone whatever the writing session uses, so that
// timestamps in the logged rows read as PostgREST writes them, and with the search path it was
// made with, so that it finds its log when a write comes from a function that empties the path
// (as the hosted kit's triggers do). Its argument names the table's primary key: an old row is
// reported by its key, as without REPLICA IDENTITY FULL.
const char *kLogFunction = R"SQL(
CREATE OR REPLACE FUNCTION velora_log_row_change() RETURNS trigger
LANGUAGE plpgsql SET timezone TO 'UTC' SET search_path FROM CURRENT AS $fn$
DECLARE
    change_id bigint;
BEGIN
    INSERT INTO velora_row_change_log (table_name, change_type, record, old_record)
    VALUES (TG_TABLE_NAME, TG_OP,
            CASE WHEN TG_OP <> 'DELETE' THEN to_jsonb(NEW) END,
            CASE WHEN TG_OP <> 'INSERT' THEN jsonb_build_object(TG_ARGV[0], to_jsonb(OLD) -> TG_ARGV[0]) END)
    RETURNING id INTO change_id;
    PERFORM pg_notify('velora_row_changes', change_id::text);
    RETURN NULL;
END
$fn$)SQL";

// SQL null becomes an empty object: the trigger logs no record for a DELETE and no old_record for
// an INSERT.
QJsonObject parseObject(const QVariant &value)
{
    if (value.isNull())
        return {};
    return QJsonDocument::fromJson(value.toString().toUtf8()).object();
}

} // namespace

bool PostgresChangeCapture::install(Database &db, QString *error)
{
    // Runs one statement and leaves a prefixed message in *error if it fails, so callers need only
    // stop and return false.
    const auto run = [&](const QString &statement, SqlResult *out = nullptr) {
        const SqlResult result = db.exec(statement);
        if (!result.ok)
            *error = QStringLiteral("installing the change triggers: ") + result.error;
        if (out)
            *out = result;
        return result.ok;
    };
    // The table comes before the index built on it, and the function before the triggers that name
    // it. Each statement can be repeated, so this runs again on an installed database. The index
    // serves prune(), which selects by changed_at.
    if (!run(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS velora_row_change_log ("
            "id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, "
            "table_name text NOT NULL, change_type text NOT NULL, record jsonb, old_record jsonb, "
            "changed_at timestamptz NOT NULL DEFAULT clock_timestamp())")) ||
        !run(QStringLiteral("CREATE INDEX IF NOT EXISTS velora_row_change_log_changed_at_idx "
                            "ON velora_row_change_log (changed_at)")) ||
        !run(QString::fromLatin1(kLogFunction)))
        return false;

    // Tables keep their trigger from an earlier start; only those without one get it.
    SqlResult existing;
    // Limited to the current schema, so that a table of the same name in another schema does not
    // pass for one that has its trigger here.
    if (!run(QStringLiteral("SELECT c.relname FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
                            "WHERE t.tgname = 'velora_log_row_change' AND c.relnamespace = "
                            "(SELECT oid FROM pg_namespace WHERE nspname = current_schema())"),
             &existing))
        return false;
    QSet<QString> triggered;
    for (const QVariantList &row : std::as_const(existing.rows))
        triggered.insert(row.at(0).toString());
    for (const TableDef &table : TableCatalog::instance().tables()) {
        if (triggered.contains(table.name))
            continue;
        // The primary key's name is passed as the trigger's argument and arrives as TG_ARGV[0].
        // For a table keyed by id, deleting row 7 logs the old record {"id": 7}.
        if (!run(QStringLiteral("CREATE TRIGGER velora_log_row_change AFTER INSERT OR UPDATE OR DELETE ON %1 "
                                "FOR EACH ROW EXECUTE FUNCTION velora_log_row_change('%2')")
                     .arg(ValueCodec::quoted(table.name), table.pk().name)))
            return false;
    }
    return true;
}

// Only sets the timer up; listening and pruning begin in start().
PostgresChangeCapture::PostgresChangeCapture(ServerContext &ctx, QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
{
    m_pruneTimer.setInterval(kPruneIntervalMs);
    connect(&m_pruneTimer, &QTimer::timeout, this, &PostgresChangeCapture::prune);
}

bool PostgresChangeCapture::start(QString *error)
{
    QSqlDriver *driver = m_ctx.db->handle().driver();
    if (!driver->hasFeature(QSqlDriver::EventNotifications)) {
        *error = QStringLiteral("the database driver cannot deliver notifications");
        return false;
    }
    // Connected before subscribing, so that the slot is in place when the first notification
    // comes.
    connect(driver, &QSqlDriver::notification, this, &PostgresChangeCapture::onNotification);
    if (!driver->subscribeToNotification(kChannel)) {
        *error = QStringLiteral("cannot LISTEN for row changes");
        return false;
    }
    // Clears what an earlier run left behind instead of waiting a full interval for the first
    // timeout.
    prune();
    m_pruneTimer.start();
    return true;
}

void PostgresChangeCapture::onNotification(const QString &name, QSqlDriver::NotificationSource,
                                           const QVariant &payload)
{
    if (name != kChannel)
        return;
    bool ok = false;
    const qint64 id = payload.toString().toLongLong(&ok);
    if (!ok)
        return;
    // Notifications come one by one; those that arrive together are read with one query.
    if (m_pending.isEmpty())
        QMetaObject::invokeMethod(this, &PostgresChangeCapture::publishPending, Qt::QueuedConnection);
    // Appended after the emptiness test, so only the first id of a batch queues a call. If 41, 42
    // and 43 arrive before that call runs, it finds all three in the list.
    m_pending.append(id);
}

void PostgresChangeCapture::publishPending()
{
    if (m_reading || m_pending.isEmpty())
        return;
    const QList<qint64> ids = std::exchange(m_pending, {});
    QStringList idTexts;
    idTexts.reserve(ids.size());
    for (qint64 id : ids)
        idTexts << QString::number(id);
    const QVariantList params{QStringLiteral("{%1}").arg(idTexts.join(QLatin1Char(',')))};
    static const QString read =
        QStringLiteral("SELECT id, table_name, change_type, record::text, old_record::text, "
                       "to_char(changed_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"') "
                       "FROM velora_row_change_log WHERE id = ANY(CAST(? AS bigint[]))");
    // The logged rows are read on a reader, off the server's thread, one read at a time: the
    // changes notified meanwhile wait for the next, so that all are published in their order.
    if (m_ctx.readers) {
        auto rows = std::make_shared<SqlResult>();
        QPointer<PostgresChangeCapture> self(this);
        m_reading = true;
        const bool queued = m_ctx.readers->submit(
            [rows, params](ReaderPool::Reader &reader) { *rows = reader.db.exec(read, params); },
            [self, ids, rows] {
                if (!self)
                    return;
                self->m_reading = false;
                self->publish(ids, *rows);
                self->publishPending();
            },
            std::make_shared<std::atomic_bool>(false));
        if (queued)
            return;
        m_reading = false;
    }
    publish(ids, m_ctx.db->exec(read, params));
}

void PostgresChangeCapture::publish(const QList<qint64> &ids, const SqlResult &result)
{
    if (!result.ok) {
        qWarning("change feeds: cannot read logged changes: %s", qPrintable(result.error));
        return;
    }
    QHash<qint64, const QVariantList *> rows;
    for (const QVariantList &row : result.rows)
        rows.insert(row.at(0).toLongLong(), &row);
    // In the order the commits were notified, which is the order they happened.
    for (qint64 id : ids) {
        const QVariantList *row = rows.value(id);
        if (!row)
            continue;
        const TableDef *table = TableCatalog::instance().table(row->at(1).toString());
        if (!table)
            continue;
        RowChange change;
        change.table = table->name;
        change.type = row->at(2).toString();
        change.record = parseObject(row->at(3));
        change.oldRecord = parseObject(row->at(4));
        change.columns = columnTypes(*table);
        change.commitTimestamp = row->at(5).toString();
        m_ctx.changes.publish(change);
    }
}

void PostgresChangeCapture::prune()
{
    static const QString statement =
        QStringLiteral("DELETE FROM velora_row_change_log WHERE changed_at < now() - interval '1 minute'");
    // A minute of changes may be many rows: they go on a pool connection, off the server's thread.
    if (m_ctx.readers && m_ctx.readers->submit([](ReaderPool::Reader &reader) { reader.db.exec(statement); },
                                               [] {}, std::make_shared<std::atomic_bool>(false)))
        return;
    m_ctx.db->exec(statement);
}

} // namespace vserver
