/*
 * Turns the rows of one order's history into readable lines and keeps them current. A LiveTable
 * reads the rows and passes them to the list model, which wraps a row in an entry whenever a view
 * asks for one of its texts. Loading, success and failure share one change signal, and the note is
 * worked out from the error, the loaded flag and the line count.
 */
#include "orders/order_history.h"

#include "common/iso_date_time.h"
#include "common/section_context.h"

#include <QDateTime>

namespace {

const QString kSeparator = QStringLiteral(" · ");

} // namespace

QString OrderHistoryEntry::field(const char *column) const
{
    // A missing column, a null and a number alike read as empty text, so callers need to test for
    // emptiness only.
    const QJsonValue value = m_row.value(QLatin1String(column));
    return value.isString() ? value.toString() : QString();
}

QString OrderHistoryEntry::whenText() const
{
    const auto when = IsoDateTime::parse(field("created_at"));
    if (!when)
        return {};
    // The moment of a change, on the clock of whoever reads it.
    return QDateTime::fromMSecsSinceEpoch(when->instantMicros() / 1000, Qt::LocalTime)
        .toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

QString OrderHistoryEntry::whoText() const
{
    // The name wins even when an id is present. "Sistema" needs both to be empty.
    if (!field("actor_name").isEmpty())
        return field("actor_name");
    return field("actor_id").isEmpty() ? QStringLiteral("Sistema") : QStringLiteral("Sin nombre");
}

QString OrderHistoryEntry::whatText() const
{
    const QString kind = field("kind");
    const QString from = field("from_status");
    const QString to = field("to_status");
    // Stays empty only when the row has neither name nor id, which the branches below read as a
    // withdrawn assignment or an offer to everyone.
    const QString messenger = field("messenger_name").isEmpty() && !field("messenger_id").isEmpty()
                                  ? QStringLiteral("Mensajero")
                                  : field("messenger_name");
    if (kind == QLatin1String("status")) {
        if (from.isEmpty())
            return QStringLiteral("creado (%1)").arg(to);
        return from + QStringLiteral(" → ") + to;
    }
    // The two-argument arg() fills both places in one pass, so a "%2" inside the first value would
    // not be replaced.
    if (kind == QLatin1String("delivery"))
        return QStringLiteral("entrega: %1 → %2").arg(from, to);
    if (kind == QLatin1String("assignment"))
        return messenger.isEmpty() ? QStringLiteral("asignación retirada")
                                   : QStringLiteral("asignado a ") + messenger;
    if (kind == QLatin1String("offer"))
        return messenger.isEmpty() ? QStringLiteral("ofrecido a todos los mensajeros")
                                   : QStringLiteral("ofrecido a ") + messenger;
    // A kind not handled above shows as its raw value rather than as a blank.
    return kind;
}

QString OrderHistoryEntry::text() const
{
    QStringList parts;
    if (const QString when = whenText(); !when.isEmpty())
        parts << when;
    parts << whoText() << whatText();
    return parts.join(kSeparator);
}

OrderHistoryModel::OrderHistoryModel(QObject *parent)
    : KeyedListModel(parent)
{
}

QVariant OrderHistoryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const OrderHistoryEntry entry(rowAt(index.row()));
    switch (role) {
    case LineRole:
        return entry.text();
    case WhenRole:
        return entry.whenText();
    case WhoRole:
        return entry.whoText();
    case WhatRole:
        return entry.whatText();
    default:
        return {};
    }
}

QHash<int, QByteArray> OrderHistoryModel::roleNames() const
{
    return {{LineRole, "line"}, {WhenRole, "when"}, {WhoRole, "who"}, {WhatRole, "what"}};
}

OrderHistory::OrderHistory(QString orderId, SectionContext *context, QObject *parent)
    : QObject(parent)
    , m_orderId(std::move(orderId))
    , m_lines(this)
{
    // m_table stays null here, so loading() is false and note() is empty.
    if (!context)
        return;
    m_table = new LiveTable(table, *context, this);
    // Newest first by the order the lines were written in: the lines of one transaction share
    // its moment in a hosted project.
    m_table->setQuery([id = m_orderId] {
        return PostgrestQuery(table).eq(QStringLiteral("order_id"), id).order(QStringLiteral("id"));
    });
    // The rows, the flag and the cleared error are in place before the signal, because note()
    // reads all three.
    m_table->onRows([this](const JsonRows &rows) {
        m_lines.setRows(rows);
        m_loaded = true;
        m_error.clear();
        emit changed();
    });
    // Neither the lines nor m_loaded are touched, so what was read earlier stays listed with the
    // error beside it.
    m_table->onFailure([this](const QString &error) {
        m_error = error;
        emit changed();
    });
    connect(m_table, &LiveTable::loadingChanged, this, &OrderHistory::changed);
    m_table->load();
    m_table->followChanges(channelFor(m_orderId), QStringLiteral("order_id=eq.") + m_orderId);
}

QString OrderHistory::channelFor(const QString &orderId)
{
    return QStringLiteral("order_history:") + orderId;
}

QString OrderHistory::note() const
{
    // The error is tested first: after a failed first read m_loaded is still false, and the note
    // would otherwise keep saying "Cargando historial…".
    if (!m_error.isEmpty())
        return QStringLiteral("No se pudo cargar el historial: ") + m_error;
    if (!m_loaded)
        return m_table ? QStringLiteral("Cargando historial…") : QString();
    if (m_lines.count() == 0)
        return QStringLiteral("Sin historial: el pedido es anterior al registro de cambios");
    return {};
}
