/*
 * Keeps the market trading by playing customers, shop and messengers in small steps of time. A
 * timer calls tick, which lets orders arrive, moves deliveries, hands out or cancels pending
 * orders, has messengers report and sends messages to the bot, in that order. The market's state
 * lives in the database tables and is read afresh in each step; the object itself keeps the random
 * generator, the clock and the counter behind order ids. What happened, failures included, is
 * gathered in a Tick, so one failed step does not stop those after it.
 */
#include "simulate/market_simulation.h"

#include "bot/bot_inbox.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QSet>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

namespace vserver {

namespace {

constexpr qint64 kMsecsPerHour = 3600000;
constexpr qint64 kMsecsPerDay = 24 * kMsecsPerHour;
// The shop's clock: Bogotá keeps UTC-5 all year.
constexpr qint64 kShopUtcOffsetMsecs = -5 * kMsecsPerHour;

// How the day's orders and messages spread over the shop's hours: next to nothing at night,
// a rise from opening at seven, a peak at lunch and a higher one at dinner time.
constexpr double kHourWeights[24] = {0.10, 0.05, 0.02, 0.02, 0.02, 0.05, 0.30, 0.80, 1.00, 1.00, 1.10, 1.50,
                                     1.80, 1.60, 1.00, 0.90, 1.00, 1.40, 1.90, 2.00, 1.60, 1.00, 0.40, 0.20};

// Mean times, in minutes: an order waits for the shop to hand it to a messenger, a messenger
// takes a while to pick it up, and reports their status every few minutes.
constexpr double kMinutesToHandOut = 8;
// Also the mean for a delivery still "asignado", whose own estimated_time is not used until it is
// on the way.
constexpr double kMinutesToPickUp = 7;
constexpr double kMinutesBetweenReports = 4;
// Stands in when a delivery's estimated_time is null or not a number.
constexpr double kMinutesOnTheWayByDefault = 20;
// Of the orders that leave "pending", the share the customer calls off.
constexpr double kCancelledShare = 0.06;

// Built on the first call and shared from then on; writeToBot picks one question per message.
const QStringList &customerQuestions()
{
    static const QStringList list{
        QStringLiteral("Hola, ¿hacen envíos a domicilio?"),
        QStringLiteral("¿Cuál es su horario de hoy?"),
        QStringLiteral("¿Puedo pagar con tarjeta?"),
        QStringLiteral("¿Dónde viene mi pedido?"),
        QStringLiteral("¿Tienen promociones esta semana?"),
        QStringLiteral("Quiero cancelar mi pedido"),
        QStringLiteral("¿Cuánto cuesta el envío?"),
        QStringLiteral("¿Aceptan transferencia?"),
        QStringLiteral("Buenas tardes, ¿tienen leche deslactosada?"),
    };
    return list;
}

// What a messenger without a delivery under way reports, most often that they are available.
const QStringList &idleStates()
{
    // The repeated entries are the weights: three in five are "disponible". Removing the
    // duplicates would make the three states equally likely.
    static const QStringList list{QStringLiteral("disponible"), QStringLiteral("disponible"),
                                  QStringLiteral("disponible"), QStringLiteral("en_descanso"),
                                  QStringLiteral("fuera_de_linea")};
    return list;
}

// since() and the last_seen filter compare this text with stored times, so rows must be written in
// the same format and in UTC.
QString isoUtc(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC).toString(Qt::ISODateWithMs);
}

// How many of a daily count fall in one hour of the shop's day, on average.
double perHour(double perDay, qint64 now)
{
    // The weights add up to 20.76, and dividing by that makes the 24 hours share out exactly
    // perDay. With 100 orders a day, the hour from 19:00 gets 100 * 2.00 / 20.76, about 9.6.
    static const double totalWeight = std::accumulate(std::begin(kHourWeights), std::end(kHourWeights), 0.0);
    const qint64 shopClock = now + kShopUtcOffsetMsecs;
    // In C++ a remainder takes the sign of the dividend, so the extra 24 keeps the index in range
    // for times before the epoch. With now at 0 the shop's clock stands at hour -5, which becomes
    // 19.
    const qint64 hour = ((shopClock / kMsecsPerHour) % 24 + 24) % 24;
    return perDay * kHourWeights[hour] / totalWeight;
}

// Shifting the instant and then reading it as UTC gives the date on the shop's wall. Friday 23:00
// in the shop is already Saturday in UTC, but counts as a weekday here.
bool weekend(qint64 now)
{
    return QDateTime::fromMSecsSinceEpoch(now + kShopUtcOffsetMsecs, Qt::UTC).date().dayOfWeek() >= 6;
}

// Straight-line distance in km between two points.
double distanceKm(double lat1, double lon1, double lat2, double lon2)
{
    constexpr double kEarthRadiusKm = 6371.0;
    constexpr double kDegree = M_PI / 180.0;
    const double dLat = (lat2 - lat1) * kDegree;
    const double dLon = (lon2 - lon1) * kDegree;
    // The haversine formula, which stays accurate for the few kilometres of a city. It needs
    // radians, hence the conversions. Points 0.06 degrees of latitude apart on the same meridian
    // come out at about 6.7 km.
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2) + std::cos(lat1 * kDegree) *
                                                                   std::cos(lat2 * kDegree) *
                                                                   std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2 * kEarthRadiusKm * std::asin(std::sqrt(a));
}

// The bound is inclusive: a row created exactly at the instant is kept.
RowFilter since(qint64 instant)
{
    return RowFilter{QStringLiteral("created_at"), RowFilter::Op::Gte, false, isoUtc(instant), {}};
}

// The two stages before "entregado". Moving deliveries, counting loads and reporting a messenger
// as busy share this filter, so a new stage in between has to be added here for all three.
RowFilter underWay()
{
    return RowFilter{QStringLiteral("status"),
                     RowFilter::Op::In,
                     false,
                     {},
                     {QStringLiteral("asignado"), QStringLiteral("en_camino")}};
}

// Oldest first, the id settling ties, so that a run takes rows in the same order every time.
QList<OrderKey> oldestFirst()
{
    return {OrderKey{QStringLiteral("created_at"), false, OrderKey::Nulls::Default},
            OrderKey{QStringLiteral("id"), false, OrderKey::Nulls::Default}};
}

} // namespace

// The seed feeds m_random only. The clock is the system's by default and is called through
// m_clock, so time has a single source in tick.
MarketSimulation::MarketSimulation(ServerContext &ctx, quint32 seed, QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
    , m_tables(ctx)
    , m_random(seed)
    , m_clock(&QDateTime::currentMSecsSinceEpoch)
{
}

// Speed stretches the time a tick covers, not the clock: an interval of 5000 ms at speed 10 plays
// 50 seconds of trade per tick, while rows are still stamped with the present time. Call it once,
// since each call adds another connection to the timer.
void MarketSimulation::start(int intervalMs, double speed)
{
    const qint64 stepMs = qRound64(intervalMs * speed);
    connect(&m_timer, &QTimer::timeout, this, [this, stepMs] {
        // Failures are logged and the timer keeps running, so the next tick tries again with
        // whatever the tables hold then.
        const Tick done = tick(stepMs);
        for (const QString &failure : done.failures)
            qWarning("simulation: %s", qPrintable(failure));
    });
    m_timer.start(intervalMs);
}

// Plays elapsedMs of trade and returns what happened. The clock is read once, so rows written in
// one tick share the same time; reportMessenger depends on that to count a delivery exactly once.
MarketSimulation::Tick MarketSimulation::tick(qint64 elapsedMs)
{
    Tick tick;
    const qint64 now = m_clock();
    const double minutes = double(elapsedMs) / 60000.0;
    receiveOrders(now, minutes / 60, tick);
    // Deliveries move before new ones are handed out, so that none both starts and moves on
    // within one tick.
    moveDeliveries(now, minutes, tick);
    // Read once for both steps below. The reports come after the handing out, so a messenger who
    // has just been given an order already shows as busy.
    const QStringList messengers = knownMessengers(tick);
    handlePendingOrders(now, minutes, messengers, tick);
    reportMessengers(now, minutes, messengers, tick);
    writeToBot(now, minutes / 60, tick);
    return tick;
}

// The chance that something with this mean waiting time occurs within the elapsed time. One minute
// with a mean of 8 gives 1 - exp(-1/8), about 12 %. Two half-minute ticks add up to the same
// chance, so the pace does not depend on the timer's interval. A mean of zero or less makes it
// certain.
bool MarketSimulation::happens(double elapsedMinutes, double meanMinutes)
{
    return m_random.chance(meanMinutes > 0 ? 1 - std::exp(-elapsedMinutes / meanMinutes) : 1);
}

void MarketSimulation::fail(Tick &tick, const QString &step, const StoreError &error)
{
    tick.failures << step + QStringLiteral(": ") + error.message;
}

// Makes a version 7 UUID: 48 bits of time, 12 bits of sequence, then random bits. Ids made one
// after another sort in that order, which lets oldestFirst keep the sequence of orders that share
// a created_at.
QString MarketSimulation::newOrderId(qint64 now)
{
    // Counts ids made within the same millisecond and starts again at 0 when the time differs. The
    // orders of one tick all pass the same now, so this counter is what tells them apart in order.
    m_idSequence = now == m_lastIdMsecs ? m_idSequence + 1 : 0;
    m_lastIdMsecs = now;
    // Twelve bits of sequence per millisecond; past them the next millisecond's stamp keeps the order.
    const quint64 stamp = quint64(now) + quint64(m_idSequence >> 12);
    // The low 12 bits; what lies above them was added to the stamp. A sequence of 5000 gives a
    // stamp one millisecond later and 904 here.
    const int sequence = m_idSequence & 0xfff;
    // The stamp is written with the highest byte first, so that comparing ids as text compares
    // their times.
    QByteArray bytes(16, '\0');
    for (int i = 0; i < 6; ++i)
        bytes[i] = char(stamp >> (8 * (5 - i)));
    // The high half of the byte is the version, 7, and the low half takes the top four bits of the
    // sequence. The mask above keeps the sequence from spilling into the version.
    bytes[6] = char(0x70 | (sequence >> 8));
    bytes[7] = char(sequence);
    // Taken from the system's generator, not from m_random, so ids differ between runs that use
    // the same seed.
    quint32 random[2];
    QRandomGenerator::system()->fillRange(random);
    std::memcpy(bytes.data() + 8, random, sizeof random);
    // Sets the two variant bits to binary 10 and keeps the other six random. It has to follow the
    // memcpy, which would overwrite them.
    bytes[8] = char((bytes[8] & 0x3f) | 0x80);
    return QUuid::fromRfc4122(bytes).toString(QUuid::WithoutBraces);
}

// Draws how many orders arrive in the elapsed time and stores them as pending. They are stamped
// with now, so handlePendingOrders may already hand them out later in the same tick.
void MarketSimulation::receiveOrders(qint64 now, double elapsedHours, Tick &tick)
{
    const double perDay = market::ordersOnADay.mean() + (weekend(now) ? market::weekendExtraOrders : 0);
    // The mean can be well below one: 9.6 orders an hour over a tick of 36 seconds is about 0.1,
    // so many ticks bring none.
    const int arrivals = m_random.occurrences(perHour(perDay, now) * elapsedHours);
    if (arrivals == 0)
        return;
    QList<QJsonObject> orders;
    for (int i = 0; i < arrivals; ++i) {
        const market::Customer customer = market::makeCustomer(m_random);
        const market::Basket basket = market::makeBasket(m_random);
        orders.append(QJsonObject{{QStringLiteral("id"), newOrderId(now)},
                                  {QStringLiteral("user_name"), customer.name},
                                  {QStringLiteral("user_phone"), customer.phone},
                                  {QStringLiteral("delivery_address"), customer.address},
                                  {QStringLiteral("items"), basket.items},
                                  {QStringLiteral("total"), basket.total},
                                  {QStringLiteral("status"), QStringLiteral("pending")},
                                  {QStringLiteral("payment_method"), market::paymentMethod(m_random)},
                                  {QStringLiteral("created_at"), isoUtc(now)}});
    }
    const auto stored = m_tables.insert(QStringLiteral("orders_velora"), orders);
    if (!stored.ok())
        return fail(tick, QStringLiteral("new orders"), stored.error());
    // Reported only once the insert has succeeded; after a failure the Tick lists none of them.
    for (const QJsonObject &order : std::as_const(orders))
        tick.newOrders << order.value(QLatin1String("id")).toString();
}

// Moves deliveries one stage on: "asignado" to "en_camino", or "en_camino" to "entregado". A
// delivery takes at most one step per tick, however long the tick is.
void MarketSimulation::moveDeliveries(qint64 now, double elapsedMinutes, Tick &tick)
{
    // Deliveries created more than a day ago are left where they are, which also covers older
    // seeded ones that never arrived.
    TableQuery query = TableQuery::where({underWay(), since(now - kMsecsPerDay)});
    query.order = oldestFirst();
    const auto found = m_tables.select(QStringLiteral("delivery_orders"), query);
    if (!found.ok())
        return fail(tick, QStringLiteral("deliveries"), found.error());

    const QString at = isoUtc(now);
    for (const QJsonObject &delivery : found.value().objects()) {
        const QString id = delivery.value(QLatin1String("id")).toString();
        const bool onTheWay =
            delivery.value(QLatin1String("status")).toString() == QLatin1String("en_camino");
        // On the way, the delivery's own estimate sets the pace: with 18 minutes, a tick of one
        // minute completes it with a chance of about 5 %.
        const double mean =
            onTheWay ? delivery.value(QLatin1String("estimated_time")).toDouble(kMinutesOnTheWayByDefault)
                     : kMinutesToPickUp;
        if (!happens(elapsedMinutes, mean))
            continue;
        const QString next = onTheWay ? QStringLiteral("entregado") : QStringLiteral("en_camino");
        // The messenger's app moves its delivery; the order is closed by the market's own side.
        m_tables.setActor(delivery.value(QLatin1String("messenger_id")).toString());
        const auto moved = m_tables.update(
            QStringLiteral("delivery_orders"), TableQuery::where({RowFilter::eq(QStringLiteral("id"), id)}),
            QJsonObject{{QStringLiteral("status"), next}, {QStringLiteral("updated_at"), at}});
        // Cleared before the result is checked, because the failure branch leaves the loop body
        // early and later writes would otherwise run under the messenger's id.
        m_tables.setActor({});
        if (!moved.ok()) {
            fail(tick, QStringLiteral("delivery ") + id, moved.error());
            continue;
        }
        if (!onTheWay) {
            tick.departed << id;
            continue;
        }
        // The id now serves to find the order, since a delivery carries the id of its order. The
        // filter on "processing" means that a cancelled order simply matches no row, which is not
        // a failure.
        tick.delivered << id;
        // The order is done once its goods are handed over, unless staff cancelled it meanwhile.
        const auto closed = m_tables.update(
            QStringLiteral("orders_velora"),
            TableQuery::where({RowFilter::eq(QStringLiteral("id"), id),
                               RowFilter::eq(QStringLiteral("status"), QStringLiteral("processing"))}),
            QJsonObject{{QStringLiteral("status"), QStringLiteral("delivered")},
                        {QStringLiteral("updated_at"), at}});
        if (!closed.ok())
            fail(tick, QStringLiteral("order ") + id, closed.error());
    }
}

// Goes through the orders pending for less than a day. Those that have waited their turn are
// either cancelled or given to a messenger; the others stay pending for a later tick.
void MarketSimulation::handlePendingOrders(qint64 now, double elapsedMinutes, const QStringList &messengers,
                                           Tick &tick)
{
    TableQuery query = TableQuery::where(
        {RowFilter::eq(QStringLiteral("status"), QStringLiteral("pending")), since(now - kMsecsPerDay)});
    query.order = oldestFirst();
    const auto pending = m_tables.select(QStringLiteral("orders_velora"), query);
    if (!pending.ok())
        return fail(tick, QStringLiteral("pending orders"), pending.error());
    if (pending.value().isEmpty())
        return;

    // Read once and then kept up to date by hand as orders are assigned.
    QHash<QString, int> loads = messengerLoads(tick);
    const QString at = isoUtc(now);
    for (const QJsonObject &order : pending.value().objects()) {
        if (!happens(elapsedMinutes, kMinutesToHandOut))
            continue;
        const QString id = order.value(QLatin1String("id")).toString();
        if (m_random.chance(kCancelledShare)) {
            // Filtering on "pending" again keeps this from overwriting a status that changed since
            // the rows were read.
            const auto cancelled = m_tables.update(
                QStringLiteral("orders_velora"),
                TableQuery::where({RowFilter::eq(QStringLiteral("id"), id),
                                   RowFilter::eq(QStringLiteral("status"), QStringLiteral("pending"))}),
                QJsonObject{{QStringLiteral("status"), QStringLiteral("cancelled")},
                            {QStringLiteral("updated_at"), at}});
            if (!cancelled.ok())
                fail(tick, QStringLiteral("order ") + id, cancelled.error());
            else
                tick.cancelled << id;
            continue;
        }
        // Checked after the cancellation, so customers can still call off orders when no messenger
        // is known. The order itself stays pending.
        if (messengers.isEmpty())
            continue;
        // The least busy messenger takes it; among equally busy ones, any.
        int fewest = std::numeric_limits<int>::max();
        // A messenger without deliveries is missing from loads, and value() then gives 0. With
        // loads of 2, 0 and 0 the fewest is 0, and the second and third messengers go into the
        // draw.
        for (const QString &messenger : messengers)
            fewest = std::min(fewest, loads.value(messenger));
        QStringList free;
        for (const QString &messenger : messengers) {
            if (loads.value(messenger) == fewest)
                free << messenger;
        }
        const QString messenger = m_random.pick(free);
        // Counted only when the assignment was stored. Without this the next orders in the loop
        // would still see the old loads and pile up on the same messengers.
        if (assign(order, messenger, at, tick))
            ++loads[messenger];
    }
}

// Creates the delivery and sets its order to "processing" in one transaction, so neither is stored
// without the other. Returns false, with the reason in the Tick, if either write fails.
bool MarketSimulation::assign(const QJsonObject &order, const QString &messenger, const QString &at,
                              Tick &tick)
{
    const QString id = order.value(QLatin1String("id")).toString();
    // The phone may be in "remitter" and the address in "address" instead, as in some seeded
    // orders. If both fields are empty, the delivery gets null rather than an empty string.
    const QString phone = order.value(QLatin1String("user_phone")).isString()
                              ? order.value(QLatin1String("user_phone")).toString()
                              : order.value(QLatin1String("remitter")).toString();
    const QString address = order.value(QLatin1String("delivery_address")).isString()
                                ? order.value(QLatin1String("delivery_address")).toString()
                                : order.value(QLatin1String("address")).toString();
    const double latitude = market::centreLatitude + m_random.between(-0.06, 0.06);
    const double longitude = market::centreLongitude + m_random.between(-0.05, 0.05);
    // Unlike in the seeded data, the distance follows from the coordinates. A point 6.7 km from
    // the centre is given int(8 + 26.8), or 34 minutes.
    const double distance = distanceKm(market::centreLatitude, market::centreLongitude, latitude, longitude);
    const QJsonObject delivery{
        {QStringLiteral("id"), id},
        {QStringLiteral("messenger_id"), messenger},
        {QStringLiteral("status"), QStringLiteral("asignado")},
        {QStringLiteral("customer_name"), order.value(QLatin1String("user_name"))},
        {QStringLiteral("customer_phone"), phone.isEmpty() ? QJsonValue() : QJsonValue(phone)},
        {QStringLiteral("delivery_address"), address.isEmpty() ? QJsonValue() : QJsonValue(address)},
        {QStringLiteral("latitude"), latitude},
        {QStringLiteral("longitude"), longitude},
        {QStringLiteral("estimated_distance"), market::cents(distance)},
        // As the seeded deliveries: eight minutes to set off and hand over, four per km.
        {QStringLiteral("estimated_time"), int(8 + distance * 4)},
        {QStringLiteral("created_at"), at},
        {QStringLiteral("updated_at"), at}};
    QString error;
    const bool done = m_tables.transaction(
        [&] {
            // An upsert, because an order that was set back to "pending" may already have a
            // delivery under its id; a plain insert would clash with that row.
            const auto stored = m_tables.upsert(QStringLiteral("delivery_orders"), {delivery});
            if (!stored.ok()) {
                error = stored.error().message;
                return false;
            }
            const auto taken = m_tables.update(
                QStringLiteral("orders_velora"), TableQuery::where({RowFilter::eq(QStringLiteral("id"), id)}),
                QJsonObject{{QStringLiteral("status"), QStringLiteral("processing")},
                            {QStringLiteral("updated_at"), at}});
            if (!taken.ok()) {
                error = taken.error().message;
                return false;
            }
            return true;
        },
        &error);
    if (!done) {
        tick.failures << QStringLiteral("assign order %1: %2").arg(id, error);
        return false;
    }
    tick.assigned << id;
    return true;
}

// There is no list of messengers to read here, so they are gathered from the latest rows of two
// tables. The set removes the duplicates.
QStringList MarketSimulation::knownMessengers(Tick &tick)
{
    QSet<QString> seen;
    for (const QString &table :
         {QStringLiteral("messenger_status_history"), QStringLiteral("delivery_orders")}) {
        TableQuery recent;
        recent.select = {SelectItem{QStringLiteral("messenger_id"), {}}};
        // Rows without a messenger are left out; otherwise their null would enter the set as an
        // empty id and be given orders.
        recent.filters = {
            RowFilter{QStringLiteral("messenger_id"), RowFilter::Op::Is, true, QStringLiteral("null"), {}}};
        recent.order = {OrderKey{QStringLiteral("created_at"), true, OrderKey::Nulls::Last}};
        // Bounds the work per tick. A messenger found in neither table's latest 200 rows gets no
        // orders and sends no reports.
        recent.limit = 200;
        const auto rows = m_tables.select(table, recent);
        if (!rows.ok()) {
            // The other table can still supply messengers, so a failed read does not end the
            // search.
            fail(tick, QStringLiteral("messengers"), rows.error());
            continue;
        }
        for (const QJsonObject &row : rows.value().objects())
            seen.insert(row.value(QLatin1String("messenger_id")).toString());
    }
    QStringList messengers(seen.begin(), seen.end());
    // A QSet has no stable order from run to run. Sorting fixes the order in which messengers use
    // up random numbers, so that a seed repeats its choices.
    messengers.sort();
    return messengers;
}

// Counts the deliveries under way for each messenger. There is no age limit here, unlike in
// moveDeliveries, so an old delivery that never arrived still weighs on its messenger.
QHash<QString, int> MarketSimulation::messengerLoads(Tick &tick)
{
    TableQuery query = TableQuery::where({underWay()});
    query.select = {SelectItem{QStringLiteral("messenger_id"), {}}};
    const auto rows = m_tables.select(QStringLiteral("delivery_orders"), query);
    QHash<QString, int> loads;
    if (!rows.ok()) {
        fail(tick, QStringLiteral("messengers' deliveries"), rows.error());
        // An empty result makes the messengers look equally free, so orders are still handed out,
        // by chance alone.
        return loads;
    }
    for (const QJsonObject &row : rows.value().objects())
        ++loads[row.value(QLatin1String("messenger_id")).toString()];
    return loads;
}

// With a mean of 4 minutes between reports, a tick of one minute brings a report from about 22 %
// of the messengers.
void MarketSimulation::reportMessengers(qint64 now, double elapsedMinutes, const QStringList &messengers,
                                        Tick &tick)
{
    for (const QString &messenger : messengers) {
        if (happens(elapsedMinutes, kMinutesBetweenReports))
            reportMessenger(messenger, now, tick);
    }
}

// Adds a new row to the status history, built from the messenger's previous row and from what
// happened since. Each read that fails ends the report early, so a row is never written from
// partial figures.
void MarketSimulation::reportMessenger(const QString &messenger, qint64 now, Tick &tick)
{
    TableQuery latest = TableQuery::where({RowFilter::eq(QStringLiteral("messenger_id"), messenger)});
    latest.order = {OrderKey{QStringLiteral("created_at"), true, OrderKey::Nulls::Last},
                    OrderKey{QStringLiteral("id"), true, OrderKey::Nulls::Last}};
    latest.limit = 1;
    const auto previousRows = m_tables.select(QStringLiteral("messenger_status_history"), latest);
    if (!previousRows.ok())
        return fail(tick, QStringLiteral("messenger ") + messenger, previousRows.error());
    // For a first report this is an empty object, and the lookups below fall back to their
    // defaults: counters at 0 and a position near the centre.
    const QJsonObject previous =
        previousRows.value().isEmpty() ? QJsonObject() : previousRows.value().object(0);

    // A messenger out on a delivery is busy; the deliveries handed over since the last report
    // add to the counters, and the day's count starts again on a new day.
    const auto underway =
        m_tables.count(QStringLiteral("delivery_orders"),
                       {RowFilter::eq(QStringLiteral("messenger_id"), messenger), underWay()});
    if (!underway.ok())
        return fail(tick, QStringLiteral("messenger ") + messenger, underway.error());
    const QString lastSeenText = previous.value(QLatin1String("last_seen")).toString();
    TableQuery handedOver =
        TableQuery::where({RowFilter::eq(QStringLiteral("messenger_id"), messenger),
                           RowFilter::eq(QStringLiteral("status"), QStringLiteral("entregado"))});
    // Strictly later than the last report. A delivery handed over in the same tick as that report
    // has the same time and was already counted there, as moveDeliveries runs first. Without a
    // last_seen the bound is dropped, and every delivery handed over so far is counted.
    if (!lastSeenText.isEmpty())
        handedOver.filters << RowFilter{
            QStringLiteral("updated_at"), RowFilter::Op::Gt, false, lastSeenText, {}};
    const auto delivered = m_tables.select(QStringLiteral("delivery_orders"), handedOver);
    if (!delivered.ok())
        return fail(tick, QStringLiteral("messenger ") + messenger, delivered.error());

    const QDateTime lastSeen = QDateTime::fromString(lastSeenText, Qt::ISODateWithMs);
    const QDateTime current = QDateTime::fromMSecsSinceEpoch(now, Qt::UTC);
    // An empty last_seen parses to an invalid date, which starts the day's count at 0 just as a
    // new day does. Both dates are taken in UTC.
    int completedToday = lastSeen.isValid() && lastSeen.toUTC().date() == current.date()
                             ? previous.value(QLatin1String("completed_today")).toInt()
                             : 0;
    int totalDeliveries = previous.value(QLatin1String("total_deliveries")).toInt();
    double totalDistance = previous.value(QLatin1String("total_distance")).toDouble();
    // Two deliveries of 2.5 and 4 km add 2 to both counters and 13 km to the distance. A delivery
    // without a distance counts as 1.5 km each way.
    for (const QJsonObject &delivery : delivered.value().objects()) {
        ++completedToday;
        ++totalDeliveries;
        // There and back again.
        totalDistance += 2 * delivery.value(QLatin1String("estimated_distance")).toDouble(1.5);
    }
    const QString status = underway.value() > 0 ? QStringLiteral("ocupado") : m_random.pick(idleStates());
    // Kept from report to report once it exists; isDouble is also true for whole numbers, so a 5
    // survives. A new messenger starts between 4.0 and 4.9.
    const double rating = previous.value(QLatin1String("rating")).isDouble()
                              ? previous.value(QLatin1String("rating")).toDouble()
                              : 4.0 + m_random.below(10) / 10.0;
    // A small step from the last known place, at most about 550 m north or south, so that the
    // positions form a track instead of jumping about.
    const double latitude = previous.value(QLatin1String("latitude")).toDouble(market::centreLatitude) +
                            m_random.between(-0.005, 0.005);
    const double longitude = previous.value(QLatin1String("longitude")).toDouble(market::centreLongitude) +
                             m_random.between(-0.005, 0.005);
    const QString at = isoUtc(now);
    const QJsonObject report{{QStringLiteral("messenger_id"), messenger},
                             {QStringLiteral("status"), status},
                             {QStringLiteral("last_seen"), at},
                             {QStringLiteral("completed_today"), completedToday},
                             {QStringLiteral("total_deliveries"), totalDeliveries},
                             {QStringLiteral("rating"), rating},
                             {QStringLiteral("total_distance"), std::round(totalDistance * 10.0) / 10.0},
                             {QStringLiteral("latitude"), latitude},
                             {QStringLiteral("longitude"), longitude},
                             {QStringLiteral("created_at"), at}};
    const auto stored = m_tables.insert(QStringLiteral("messenger_status_history"), {report});
    if (!stored.ok())
        return fail(tick, QStringLiteral("messenger ") + messenger, stored.error());
    tick.reported << messenger;
}

// Sends the bot the messages expected for this hour. They go through BotInbox rather than straight
// into a table, and weekends add no extra ones.
void MarketSimulation::writeToBot(qint64 now, double elapsedHours, Tick &tick)
{
    const int messages = m_random.occurrences(perHour(market::queriesOnADay.mean(), now) * elapsedHours);
    for (int i = 0; i < messages; ++i) {
        IncomingChat chat;
        chat.phoneNumber = m_random.phone();
        // Most customers write from a saved contact; now and then a message comes from a group.
        chat.inGroup = m_random.chance(0.1);
        chat.fromContact = m_random.chance(0.7);
        BotInbox inbox(m_ctx, m_tables);
        QString error;
        const auto reply = inbox.receive(chat, m_random.pick(customerQuestions()), &error);
        // No reply means the message failed, which is noted before going on to the next one. A
        // reply that is not marked as answered is no failure: its phone is listed, but botAnswers
        // does not rise.
        if (!reply) {
            tick.failures << QStringLiteral("bot: ") + error;
            continue;
        }
        tick.customerPhones << chat.phoneNumber;
        if (reply->answered)
            ++tick.botAnswers;
    }
}

} // namespace vserver
