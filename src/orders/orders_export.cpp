/*
 * Exports orders to a CSV file through a chain of asynchronous reads: start() counts,
 * readAssigned() gathers delivery ids, readOrders() turns pages into table rows, and finish()
 * writes the table out. The steps share m_table, m_assigned and the progress counters, which
 * start() resets. A run number passed down the chain ties a reply to the export that asked for it.
 * Success, failure and cancelling all pass through stop(), which drops the collected data.
 */
#include "orders/orders_export.h"

#include "backend/postgrest_client.h"
#include "backend/supabase_client.h"
#include "common/export_file.h"
#include "common/iso_date_time.h"
#include "common/section_context.h"
#include "common/section_state.h"
#include "common/snack_queue.h"

namespace {

// A value that is not a JSON string, such as null or a number, becomes an empty cell.
QString textOf(const QJsonValue &value)
{
    return value.isString() ? CsvTable::text(value.toString()) : QString();
}

} // namespace

OrdersExport::OrdersExport(SectionState &owner)
    : QObject(&owner)
    , m_owner(owner)
{
}

SectionContext *OrdersExport::context() const
{
    return m_owner.context();
}

QStringList OrdersExport::header()
{
    return {QStringLiteral("Pedido"),    QStringLiteral("ID"),        QStringLiteral("Cliente"),
            QStringLiteral("Teléfono"),  QStringLiteral("Dirección"), QStringLiteral("Fecha"),
            QStringLiteral("Estado"),    QStringLiteral("Asignada"),  QStringLiteral("Productos"),
            QStringLiteral("Artículos"), QStringLiteral("Total")};
}

// The eleven cells must stay in the order of header(), because nothing but position links a cell
// to its column.
QStringList OrdersExport::row(const OrderRecord &order, bool assigned)
{
    QStringList items;
    for (const OrderItem &item : order.items()) {
        // The three-argument arg() replaces all markers in one pass, so an item name that contains
        // "%3" is kept as it is.
        items << QStringLiteral("%1x %2 (%3)")
                     .arg(item.quantityText(), item.name(),
                          item.hasLineAmount() ? CsvTable::amount(item.lineAmount()) : QStringLiteral("-"));
    }
    const auto created = IsoDateTime::parse(order.createdAt());
    // Cuts the first seven characters, the length of "Pedido ", without checking them, so
    // shortNumber() has to begin with that word. "Pedido 12" gives "12". A creation time that does
    // not parse is exported as its raw text further down.
    return {CsvTable::text(order.shortNumber().mid(QStringLiteral("Pedido ").size())),
            CsvTable::text(order.id()),
            textOf(order.customerNameValue()),
            textOf(order.phoneValue()),
            textOf(order.addressValue()),
            created ? IsoDateTime::localText(created->instantMicros()) : CsvTable::text(order.createdAt()),
            CsvTable::text(order.status()),
            assigned ? QStringLiteral("Sí") : QStringLiteral("No"),
            QString::number(order.itemCount()),
            CsvTable::text(items.join(QStringLiteral("; "))),
            order.hasTotal() ? CsvTable::amount(order.total()) : QString()};
}

qreal OrdersExport::progress() const
{
    // Capped because orders may be added between the count and the reads: 2003 read of 2000
    // counted still gives 1. A total of zero gives 0 instead of a division by zero.
    return m_total > 0 ? qreal(std::min(m_read, m_total)) / qreal(m_total) : 0;
}

QString OrdersExport::progressText() const
{
    return QStringLiteral("%1 de %2 pedidos").arg(std::min(m_read, m_total)).arg(m_total);
}

void OrdersExport::start(PostgrestQuery query, const QString &path)
{
    SupabaseClient *backend = context() ? context()->client() : nullptr;
    if (m_running || !backend)
        return;
    // The callbacks below capture this number and compare it with m_run, so a reply from a
    // cancelled export cannot touch the state of a newer one.
    const quint64 run = ++m_run;
    m_running = true;
    m_query = std::move(query);
    m_path = path;
    m_total = 0;
    m_read = 0;
    m_assigned.clear();
    m_table.emplace(header());
    emit changed();
    PostgrestClient(*backend).count(m_query, this, [this, run](const Result<qint64> &counted) {
        if (run != m_run)
            return;
        if (!counted.ok())
            return fail(counted.error());
        m_total = counted.value();
        emit changed();
        readAssigned(run);
    });
}

void OrdersExport::readAssigned(quint64 run)
{
    // An order is assigned when a delivery has its id: all of their ids, whatever their age.
    PostgrestClient tables(*context()->client());
    tables.setPageSize(m_pageSize);
    tables.selectPages(
        PostgrestQuery(QStringLiteral("delivery_orders")).select({QStringLiteral("id")}), this,
        [this, run](const JsonRows &page) {
            if (run != m_run)
                return false;
            // The id is read through OrderRecord, as in readOrders(), so both sides of the lookup
            // have the same form.
            for (const QJsonObject &delivery : page)
                m_assigned.insert(OrderRecord(delivery).id());
            return true;
        },
        [this, run](const Result<void> &read) {
            if (run != m_run)
                return;
            if (!read.ok())
                return fail(read.error());
            // The orders wait until the set of ids is complete, since a row gets its "Sí" or "No"
            // at the moment it is added.
            readOrders(run);
        });
}

void OrdersExport::readOrders(quint64 run)
{
    PostgrestClient tables(*context()->client());
    tables.setPageSize(m_pageSize);
    tables.selectPages(
        m_query, this,
        [this, run](const JsonRows &page) {
            // This check also protects m_table: cancel() changes m_run before stop() empties the
            // optional, so a late page returns before dereferencing it.
            if (run != m_run)
                return false;
            for (const QJsonObject &json : page) {
                const OrderRecord order(json);
                m_table->addRow(row(order, m_assigned.contains(order.id())));
            }
            m_read += page.size();
            emit changed();
            return true;
        },
        [this, run](const Result<void> &read) {
            if (run != m_run)
                return;
            if (!read.ok())
                return fail(read.error());
            finish();
        });
}

void OrdersExport::finish()
{
    // The row count is taken now because stop() discards the table. m_path survives stop() and can
    // still be named in the message.
    const qsizetype orders = m_table->rowCount();
    const Result<void> written = export_file::write(m_path, m_table->toUtf8());
    if (!written.ok())
        return fail(written.error());
    stop();
    context()->messages().show(
        SnackMessage::Success,
        QStringLiteral("✅ %1 pedidos exportados a %2").arg(orders).arg(export_file::fileName(m_path)));
}

void OrdersExport::fail(const QString &error)
{
    stop();
    context()->messages().show(SnackMessage::Error, QStringLiteral("Error: ") + error);
}

void OrdersExport::cancel()
{
    if (!m_running)
        return;
    ++m_run; // what is still under way ends, unheard
    stop();
    context()->messages().show(SnackMessage::Notice, QStringLiteral("Exportación cancelada"));
}

// Leaves m_total, m_read and m_path as they were until the next start(). showsProgress() turns
// false all the same, as it also requires m_running.
void OrdersExport::stop()
{
    m_running = false;
    m_table.reset();
    m_assigned.clear();
    emit changed();
}
