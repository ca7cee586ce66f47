#pragma once

#include "storage/table_store.h"

#include <QObject>
#include <QRandomGenerator>
#include <QStringList>
#include <QTimer>

namespace vserver {

struct ServerContext;

// Keeps a market moving so that its change feeds can be watched: on every tick a customer
// orders, a delivery moves one stage on, a messenger reports, and a customer writes to the bot.
// Every write goes through TableStore, so each one is published like any other change. The
// choices come from a generator seeded with a fixed number, so a run can be replayed.
class MarketSimulation : public QObject {
    Q_OBJECT
public:
    // What one tick did; empty fields are steps that found nothing to do.
    struct Tick {
        QString newOrderId;
        QString deliveryId;
        QString deliveryStatus; // the stage the delivery moved to
        QString messengerId;    // whose report was added
        QString customerPhone;  // who wrote to the bot
        bool botAnswered = false;
        QStringList failures; // steps the database refused
    };

    MarketSimulation(ServerContext &ctx, quint32 seed, QObject *parent = nullptr);

    // Ticks every intervalMs until destroyed.
    void start(int intervalMs);
    Tick tick();

private:
    void addOrder(Tick &tick);
    void moveDelivery(Tick &tick);
    bool advanceDelivery(const QJsonObject &delivery, Tick &tick);
    bool assignPendingOrder(Tick &tick);
    void reportMessenger(Tick &tick);
    void writeToBot(Tick &tick);

    // Messengers seen lately in status reports and deliveries, in a stable order.
    QStringList knownMessengers(Tick &tick);
    QString phoneNumber();
    double around(double centre, double spread);
    template<typename T> const T &pick(const QList<T> &values)
    {
        return values.at(m_random.bounded(values.size()));
    }
    void fail(Tick &tick, const QString &step, const StoreError &error);

    ServerContext &m_ctx;
    TableStore m_tables;
    QRandomGenerator m_random;
    QTimer m_timer;
    quint64 m_step = 0;
};

} // namespace vserver
