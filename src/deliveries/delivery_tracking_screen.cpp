#include "deliveries/delivery_tracking_screen.h"

#include "app/my_app.h"
#include "app/snack_queue.h"
#include "backend/postgrest_client.h"
#include "backend/postgrest_query.h"
#include "backend/realtime_client.h"
#include "backend/supabase_client.h"
#include "common/delivery_status.h"
#include "common/palette.h"

#include <QVariantMap>

DeliveryCounts DeliveryCounts::of(const QList<DeliveryRecord> &deliveries)
{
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
    : QObject(parent)
    , m_shown(this)
{
}

DeliveryTrackingScreenState::~DeliveryTrackingScreenState()
{
    if (m_subscribed && client())
        RealtimeClient::of(*client()).removeAllChannels();
}

SupabaseClient *DeliveryTrackingScreenState::client() const
{
    MyApp *app = MyApp::instance();
    return app ? app->client() : nullptr;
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
    m_opened = true;
    loadDeliveries();
    subscribeToDeliveries();
}

void DeliveryTrackingScreenState::chooseFilter(const QString &value)
{
    if (value != allFilter && !DeliveryStatus::values().contains(value))
        return;
    if (value != m_statusFilter) {
        m_statusFilter = value;
        emit statusFilterChanged();
        // Until the reply, the previous load is what there is; should this load fail, the
        // cards still have to answer the chip now selected.
        showDeliveries();
    }
    loadDeliveries();
}

void DeliveryTrackingScreenState::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

void DeliveryTrackingScreenState::loadDeliveries()
{
    SupabaseClient *backend = client();
    if (!backend)
        return;
    const quint64 load = ++m_load;
    setLoading(true);
    PostgrestQuery query(table);
    if (m_statusFilter != allFilter)
        query.eq(QStringLiteral("status"), m_statusFilter);
    // No limit: the client pages through the server's row cap until it has every row.
    query.order(QStringLiteral("created_at"));
    PostgrestClient(*backend).select(query, this, [this, load](const Result<JsonRows> &rows) {
        if (load != m_load)
            return;
        if (rows.ok()) {
            QList<DeliveryRecord> deliveries;
            deliveries.reserve(rows.value().size());
            for (const QJsonObject &row : rows.value())
                deliveries.append(DeliveryRecord(row));
            setLoaded(deliveries);
        } else {
            MyApp::instance()->snacks()->show(QStringLiteral("Error: ") + rows.error(),
                                              QColor::fromRgba(palette::red));
        }
        setLoading(false);
    });
}

void DeliveryTrackingScreenState::subscribeToDeliveries()
{
    SupabaseClient *backend = client();
    if (!backend || m_subscribed)
        return;
    m_subscribed = true;
    RealtimeClient::of(*backend)
        .channel(channelName)
        ->onPostgresChanges({QStringLiteral("*"), QStringLiteral("public"), table, {}}, this,
                            [this](const PostgresChange &) { loadDeliveries(); })
        ->subscribe();
}

void DeliveryTrackingScreenState::setLoaded(const QList<DeliveryRecord> &deliveries)
{
    m_loaded = deliveries;
    const DeliveryCounts counts = DeliveryCounts::of(m_loaded);
    if (!(counts == m_counts)) {
        m_counts = counts;
        emit countsChanged();
    }
    showDeliveries();
}

void DeliveryTrackingScreenState::showDeliveries()
{
    m_shown.setDeliveries(shownFor(m_loaded, m_statusFilter));
}
