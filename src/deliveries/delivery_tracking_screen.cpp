/*
 * Keeps the tracking section's cards, counters and chosen chip in step with the delivery table. A
 * load runs the query for the current filter, and its rows pass through setLoaded, which replaces
 * the loaded list, recounts it and then rebuilds the cards. The filter is applied twice, in the
 * query and again over the loaded list, so the cards fit the chip even before a reply.
 */
#include "deliveries/delivery_tracking_screen.h"

#include "backend/postgrest_query.h"
#include "common/delivery_status.h"

#include <QVariantMap>

DeliveryCounts DeliveryCounts::of(const QList<DeliveryRecord> &deliveries)
{
    // Other statuses count only towards the total: five rows with two on the way and one delivered
    // give 5, 2 and 1.
    DeliveryCounts counts;
    counts.total = int(deliveries.size());
    for (const DeliveryRecord &delivery : deliveries) {
        const QString status = delivery.status();
        if (status == DeliveryStatus::onTheWay)
            ++counts.onTheWay;
        else if (status == DeliveryStatus::delivered)
            ++counts.delivered;
    }
    return counts;
}

DeliveryTrackingScreenState::DeliveryTrackingScreenState(QObject *parent)
    : SectionState(Refresh::Offered, parent)
    , m_shown(this)
    , m_table(table, *this)
{
    // The filter is read when the query is built, so chooseFilter must set it before it loads.
    // With a stage chosen only its rows are loaded, and the counters cover just those.
    m_table.setQuery([this] {
        PostgrestQuery query(table);
        if (m_statusFilter != allFilter)
            query.eq(QStringLiteral("status"), m_statusFilter);
        // No limit: the client pages through the server's row cap until it has every row.
        query.order(QStringLiteral("created_at"));
        return query;
    });
    m_table.onRows([this](const JsonRows &rows) {
        QList<DeliveryRecord> deliveries;
        deliveries.reserve(rows.size());
        for (const QJsonObject &row : rows)
            deliveries.append(DeliveryRecord(row));
        setLoaded(deliveries);
    });
    connect(&m_table, &LiveTable::loadingChanged, this, &DeliveryTrackingScreenState::loadingChanged);
}

QVariantList DeliveryTrackingScreenState::filterChips()
{
    QVariantList chips{QVariantMap{{QStringLiteral("label"), QStringLiteral("Todas")},
                                   {QStringLiteral("value"), allFilter}}};
    for (const QString &status : DeliveryStatus::values()) {
        chips.append(QVariantMap{{QStringLiteral("label"), DeliveryStatus::filterLabel(status)},
                                 {QStringLiteral("value"), status}});
    }
    return chips;
}

QList<DeliveryRecord> DeliveryTrackingScreenState::shownFor(const QList<DeliveryRecord> &loaded,
                                                            const QString &filter)
{
    if (filter == allFilter)
        return loaded;
    QList<DeliveryRecord> shown;
    for (const DeliveryRecord &delivery : loaded) {
        // A missing status reads "desconocido", which no chip offers: such a row shows only
        // under "Todas".
        if (delivery.status() == filter)
            shown.append(delivery);
    }
    return shown;
}

void DeliveryTrackingScreenState::open()
{
    if (m_opened)
        return;
    // Set before the load, so that opening again neither reloads nor follows the feed twice.
    m_opened = true;
    m_table.load();
    m_table.followChanges(channelName);
}

void DeliveryTrackingScreenState::chooseFilter(const QString &value)
{
    // Accepts just the values filterChips offers; anything else leaves filter and cards alone.
    if (value != allFilter && !DeliveryStatus::values().contains(value))
        return;
    if (value != m_statusFilter) {
        m_statusFilter = value;
        emit statusFilterChanged();
        // Until the reply, the previous load is what there is; should this load fail, the
        // cards still have to answer the chip now selected.
        showDeliveries();
    }
    // Runs for the chip already chosen too, which makes a second tap a reload.
    loadDeliveries();
}

void DeliveryTrackingScreenState::setLoaded(const QList<DeliveryRecord> &deliveries)
{
    m_loaded = deliveries;
    const DeliveryCounts counts = DeliveryCounts::of(m_loaded);
    if (!(counts == m_counts)) {
        m_counts = counts;
        emit countsChanged();
    }
    // Runs even when the counts are equal, since the rows behind them may differ.
    showDeliveries();
}

void DeliveryTrackingScreenState::showDeliveries()
{
    m_shown.setDeliveries(shownFor(m_loaded, m_statusFilter));
}
