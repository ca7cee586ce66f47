#pragma once

#include "common/delivery_record.h"
#include "common/live_table.h"
#include "common/section_state.h"
#include "deliveries/deliveries_list_model.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// What the three counters show, counted over the loaded deliveries.
struct DeliveryCounts {
    int total = 0;
    int onTheWay = 0;
    int delivered = 0;

    static DeliveryCounts of(const QList<DeliveryRecord> &deliveries);
    friend bool operator==(const DeliveryCounts &, const DeliveryCounts &) = default;
};

// The state of the delivery tracking section ("Mensajeros"): the deliveries of the chosen stage,
// the counters over them, the chosen chip, and the change feed that keeps them current. The
// table's reads and feed are a LiveTable: the reply of the chip chosen last decides what is
// shown, and nothing arrives once the section has closed.
class DeliveryTrackingScreenState : public SectionState {
    Q_OBJECT
    QML_ELEMENT
    // The cards shown: every loaded delivery under "all", else those of the chosen stage.
    Q_PROPERTY(DeliveriesListModel *deliveries READ deliveries CONSTANT)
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

    DeliveriesListModel *deliveries() { return &m_shown; }
    bool loading() const override { return m_table.loading(); }
    QString statusFilter() const { return m_statusFilter; }
    static QVariantList filterChips();
    int totalCount() const { return m_counts.total; }
    int onTheWayCount() const { return m_counts.onTheWay; }
    int deliveredCount() const { return m_counts.delivered; }
    const QList<DeliveryRecord> &loaded() const { return m_loaded; }
    const LiveTable &liveTable() const { return m_table; }

    // The loaded deliveries that a filter shows, in list order.
    static QList<DeliveryRecord> shownFor(const QList<DeliveryRecord> &loaded, const QString &filter);

    // Opening: the first load, then the change feed.
    void open() override;

    // A chip: sets the filter (the chosen one too) and reloads.
    Q_INVOKABLE void chooseFilter(const QString &value);
    // The refresh button, a pull, a feed event: reloads for the current filter.
    Q_INVOKABLE void loadDeliveries() { m_table.load(); }
    void refresh() override { loadDeliveries(); }

    // The reply of a load: replaces the loaded list, then counters and cards follow.
    void setLoaded(const QList<DeliveryRecord> &deliveries);

signals:
    void statusFilterChanged();
    void countsChanged();

private:
    void showDeliveries();

    DeliveriesListModel m_shown;
    LiveTable m_table;
    QList<DeliveryRecord> m_loaded;
    DeliveryCounts m_counts;
    QString m_statusFilter = allFilter;
    bool m_opened = false;
};
