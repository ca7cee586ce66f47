#pragma once

#include "common/delivery_record.h"
#include "deliveries/deliveries_list_model.h"

#include <QList>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class SupabaseClient;

// What the three counters show, counted over the loaded deliveries.
struct DeliveryCounts {
    int total = 0;
    int onTheWay = 0;
    int delivered = 0;

    static DeliveryCounts of(const QList<DeliveryRecord> &deliveries);
    friend bool operator==(const DeliveryCounts &, const DeliveryCounts &) = default;
};

// The state of the delivery tracking section ("Mensajeros"): the deliveries of the chosen stage,
// the counters over them, the chosen chip, and the change feed that keeps them current.
//
// Loads overlap freely (a chip tapped twice, an event during a load); each is numbered and only
// the reply of the latest is applied, so the list and the counters always answer the chip
// chosen last. Every call and the feed's listener take this object as context: once the
// section closes, late replies and events are dropped.
class DeliveryTrackingScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    // The cards shown: every loaded delivery under "all", else those of the chosen stage.
    Q_PROPERTY(DeliveriesListModel *deliveries READ deliveries CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // "all" or a delivery status value.
    Q_PROPERTY(QString statusFilter READ statusFilter NOTIFY statusFilterChanged)
    // The chips in order, each {label, value}.
    Q_PROPERTY(QVariantList filterChips READ filterChips CONSTANT)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY countsChanged)
    Q_PROPERTY(int onTheWayCount READ onTheWayCount NOTIFY countsChanged)
    Q_PROPERTY(int deliveredCount READ deliveredCount NOTIFY countsChanged)

public:
    static inline const QString allFilter = QStringLiteral("all");
    static inline const QString table = QStringLiteral("delivery_orders");
    static inline const QString channelName = QStringLiteral("public:delivery_orders");

    explicit DeliveryTrackingScreenState(QObject *parent = nullptr);
    // Removes every channel of the change feed: the section's feed ends with it.
    ~DeliveryTrackingScreenState() override;

    DeliveriesListModel *deliveries() { return &m_shown; }
    bool loading() const { return m_loading; }
    QString statusFilter() const { return m_statusFilter; }
    static QVariantList filterChips();
    int totalCount() const { return m_counts.total; }
    int onTheWayCount() const { return m_counts.onTheWay; }
    int deliveredCount() const { return m_counts.delivered; }
    const QList<DeliveryRecord> &loaded() const { return m_loaded; }

    // The loaded deliveries that a filter shows, in list order.
    static QList<DeliveryRecord> shownFor(const QList<DeliveryRecord> &loaded, const QString &filter);

    // Opening: the first load, then the change feed.
    void open();

    // A chip: sets the filter (the chosen one too) and reloads.
    Q_INVOKABLE void chooseFilter(const QString &value);
    // The refresh button, a pull, a feed event: reloads for the current filter.
    Q_INVOKABLE void loadDeliveries();
    void subscribeToDeliveries();

    // The reply of a load: replaces the loaded list, then counters and cards follow.
    void setLoaded(const QList<DeliveryRecord> &deliveries);

    void classBegin() override {}
    void componentComplete() override { open(); }

signals:
    void loadingChanged();
    void statusFilterChanged();
    void countsChanged();

private:
    SupabaseClient *client() const;
    void setLoading(bool loading);
    void showDeliveries();

    DeliveriesListModel m_shown;
    QList<DeliveryRecord> m_loaded;
    DeliveryCounts m_counts;
    QString m_statusFilter = allFilter;
    bool m_loading = false;
    bool m_opened = false;
    bool m_subscribed = false;
    // The number of the latest load; replies of earlier ones are dropped.
    quint64 m_load = 0;
};
