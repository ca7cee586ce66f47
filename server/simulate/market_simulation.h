#pragma once

#include "seed/market_catalogue.h"
#include "storage/table_store.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>

namespace vserver {

struct ServerContext;

// Keeps the demo market going as a real shop goes: customers order at the pace of the seeded
// history, more at lunch and in the evening than at night; each order waits a few minutes for
// the shop to hand it to the least busy messenger (or is called off by the customer), is picked
// up, and arrives after about the time its distance takes; messengers report their status every
// few minutes and customers write to the bot now and then. Baskets come from the demo market's catalogue.
//
// Each tick moves the market on by a stretch of its time, and every event is drawn for that
// stretch, so a tick of three seconds rarely brings an order and a tick of an hour brings the
// hour's orders. Orders and deliveries older than a day are records the shop has left alone and
// stay as they are. Every write goes through TableStore, so each one is published like any
// other change. The choices come from a generator seeded with a fixed number: the same market,
// clock and ticks give the same run. Only the ids of new orders are fresh in every run, so that
// a restart, or a seed number the demo data was made with, never brings back an id in use.
class MarketSimulation : public QObject {
    Q_OBJECT
public:
    // What one tick did, by id; empty lists are steps that found nothing to do.
    struct Tick {
        QStringList newOrders;      // arrived, "pending"
        QStringList assigned;       // "processing", with a delivery "asignado" to a messenger
        QStringList cancelled;      // called off by the customer while "pending"
        QStringList departed;       // deliveries now "en_camino"
        QStringList delivered;      // deliveries "entregado", their orders "delivered"
        QStringList reported;       // messengers who sent a status report
        QStringList customerPhones; // who wrote to the bot
        int botAnswers = 0;
        QStringList failures; // steps the database refused

        bool operator==(const Tick &) const = default;
    };

    MarketSimulation(ServerContext &ctx, quint32 seed, QObject *parent = nullptr);

    // The market's clock in milliseconds since 1970 UTC: the system clock unless set. It stamps
    // every write and tells the hour of the day.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

    // Ticks every intervalMs; each tick moves the market on by intervalMs × speed.
    void start(int intervalMs, double speed = 1.0);
    Tick tick(qint64 elapsedMs);

private:
    void receiveOrders(qint64 now, double elapsedHours, Tick &tick);
    void moveDeliveries(qint64 now, double elapsedMinutes, Tick &tick);
    void handlePendingOrders(qint64 now, double elapsedMinutes, const QStringList &messengers, Tick &tick);
    bool assign(const QJsonObject &order, const QString &messenger, const QString &at, Tick &tick);
    void reportMessengers(qint64 now, double elapsedMinutes, const QStringList &messengers, Tick &tick);
    void reportMessenger(const QString &messenger, qint64 now, Tick &tick);
    void writeToBot(qint64 now, double elapsedHours, Tick &tick);

    // Whether something that takes `meanMinutes` on average happens within the tick.
    bool happens(double elapsedMinutes, double meanMinutes);
    // Messengers seen lately in status reports and deliveries, in a stable order.
    QStringList knownMessengers(Tick &tick);
    // How many deliveries each messenger has under way.
    QHash<QString, int> messengerLoads(Tick &tick);
    void fail(Tick &tick, const QString &step, const StoreError &error);
    // A time-ordered UUID (version 7) for an order arriving at `now`: the market's clock and the
    // place in the tick in front, so that oldest first takes a tick's orders and their deliveries
    // in the order they came whatever else the id holds; fresh random bits after them.
    QString newOrderId(qint64 now);

    ServerContext &m_ctx;
    TableStore m_tables;
    MarketRandom m_random;
    std::function<qint64()> m_clock;
    QTimer m_timer;
    qint64 m_lastIdMsecs = -1;
    int m_idSequence = 0;
};

} // namespace vserver
