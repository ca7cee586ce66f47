#include "simulate/market_simulation.h"

#include "bot/bot_inbox.h"

#include <QDateTime>
#include <QJsonArray>
#include <QSet>
#include <cmath>

namespace vserver {

namespace {

// The market's neighbourhood: new customers and messengers are placed around it.
constexpr double kCentreLatitude = 19.4326;
constexpr double kCentreLongitude = -99.1332;

struct Product {
    const char *name;
    double price;
};

const QList<Product> &products()
{
    static const QList<Product> list{
        {"Arroz blanco 1 kg", 32.50},
        {"Frijol negro 1 kg", 38.90},
        {"Aceite vegetal 1 L", 45.00},
        {"Leche entera 1 L", 26.50},
        {"Huevo blanco 12 piezas", 52.00},
        {"Tortillas de maíz 1 kg", 24.00},
        {"Azúcar estándar 1 kg", 29.90},
        {"Café molido 400 g", 89.00},
        {"Pan de caja grande", 48.50},
        {"Jabón de lavandería 1 kg", 41.00},
        {"Papel higiénico 4 rollos", 36.00},
        {"Agua purificada 5 L", 30.00},
        {"Pechuga de pollo 1 kg", 119.00},
        {"Jitomate 1 kg", 28.00},
        {"Plátano 1 kg", 22.50},
        {"Queso fresco 400 g", 64.00},
        {"Atún en agua 140 g", 21.50},
        {"Refresco de cola 2 L", 38.00},
    };
    return list;
}

const QStringList &customerNames()
{
    static const QStringList names{
        QStringLiteral("María González"),  QStringLiteral("José Hernández"),
        QStringLiteral("Guadalupe López"), QStringLiteral("Juan Martínez"),
        QStringLiteral("Ana Pérez"),       QStringLiteral("Luis Ramírez"),
        QStringLiteral("Carmen Torres"),   QStringLiteral("Miguel Flores"),
        QStringLiteral("Rosa Sánchez"),    QStringLiteral("Francisco Díaz"),
        QStringLiteral("Verónica Cruz"),   QStringLiteral("Alejandro Morales"),
    };
    return names;
}

const QStringList &streets()
{
    static const QStringList list{
        QStringLiteral("Av. Insurgentes Sur"), QStringLiteral("Calle Morelos"),
        QStringLiteral("Calle Hidalgo"),       QStringLiteral("Av. Juárez"),
        QStringLiteral("Calle Allende"),       QStringLiteral("Calle Zaragoza"),
        QStringLiteral("Av. Revolución"),      QStringLiteral("Calle Guerrero"),
    };
    return list;
}

const QStringList &neighbourhoods()
{
    static const QStringList list{QStringLiteral("Col. Centro"), QStringLiteral("Col. Roma Norte"),
                                  QStringLiteral("Col. Del Valle"), QStringLiteral("Col. Narvarte"),
                                  QStringLiteral("Col. Portales")};
    return list;
}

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

const QStringList &paymentMethods()
{
    static const QStringList list{QStringLiteral("efectivo"), QStringLiteral("tarjeta"),
                                  QStringLiteral("transferencia")};
    return list;
}

// What a messenger without a delivery under way reports, most often that they are available.
const QStringList &idleStates()
{
    static const QStringList list{QStringLiteral("disponible"), QStringLiteral("disponible"),
                                  QStringLiteral("disponible"), QStringLiteral("en_descanso"),
                                  QStringLiteral("fuera_de_linea")};
    return list;
}

QString now()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

double cents(double amount)
{
    return std::round(amount * 100.0) / 100.0;
}

// Straight-line distance in km between two points.
double distanceKm(double lat1, double lon1, double lat2, double lon2)
{
    constexpr double kEarthRadiusKm = 6371.0;
    constexpr double kDegree = M_PI / 180.0;
    const double dLat = (lat2 - lat1) * kDegree;
    const double dLon = (lon2 - lon1) * kDegree;
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2) + std::cos(lat1 * kDegree) *
                                                                   std::cos(lat2 * kDegree) *
                                                                   std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2 * kEarthRadiusKm * std::asin(std::sqrt(a));
}

} // namespace

MarketSimulation::MarketSimulation(ServerContext &ctx, quint32 seed, QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
    , m_tables(ctx)
    , m_random(seed)
{
    connect(&m_timer, &QTimer::timeout, this, [this] {
        const Tick done = tick();
        for (const QString &failure : done.failures)
            qWarning("simulation: %s", qPrintable(failure));
    });
}

void MarketSimulation::start(int intervalMs)
{
    m_timer.start(intervalMs);
}

MarketSimulation::Tick MarketSimulation::tick()
{
    ++m_step;
    Tick tick;
    addOrder(tick);
    moveDelivery(tick);
    reportMessenger(tick);
    writeToBot(tick);
    return tick;
}

void MarketSimulation::fail(Tick &tick, const QString &step, const StoreError &error)
{
    tick.failures << step + QStringLiteral(": ") + error.message;
}

QString MarketSimulation::phoneNumber()
{
    return QStringLiteral("52155%1").arg(m_random.bounded(10000000, 99999999));
}

double MarketSimulation::around(double centre, double spread)
{
    return centre + (m_random.generateDouble() * 2.0 - 1.0) * spread;
}

void MarketSimulation::addOrder(Tick &tick)
{
    QJsonArray items;
    double total = 0;
    const int lines = 1 + m_random.bounded(4);
    for (int i = 0; i < lines; ++i) {
        const Product &product = pick(products());
        const int quantity = 1 + m_random.bounded(3);
        items.append(QJsonObject{{QStringLiteral("name"), QString::fromUtf8(product.name)},
                                 {QStringLiteral("price"), product.price},
                                 {QStringLiteral("quantity"), quantity}});
        total += product.price * quantity;
    }
    const QString address = QStringLiteral("%1 %2, %3")
                                .arg(pick(streets()))
                                .arg(10 + m_random.bounded(990))
                                .arg(pick(neighbourhoods()));
    const QJsonObject order{{QStringLiteral("user_name"), pick(customerNames())},
                            {QStringLiteral("user_phone"), phoneNumber()},
                            {QStringLiteral("delivery_address"), address},
                            {QStringLiteral("items"), items},
                            {QStringLiteral("total"), cents(total)},
                            {QStringLiteral("status"), QStringLiteral("pending")},
                            {QStringLiteral("payment_method"), pick(paymentMethods())}};
    const auto stored = m_tables.insert(QStringLiteral("orders_velora"), {order});
    if (!stored.ok())
        return fail(tick, QStringLiteral("new order"), stored.error());
    tick.newOrderId = stored.value().object(0).value(QLatin1String("id")).toString();
}

void MarketSimulation::moveDelivery(Tick &tick)
{
    // The delivery that has waited longest for its next stage moves on; when none is under way,
    // the oldest pending order goes out to a messenger.
    TableQuery underway;
    underway.filters = {RowFilter{QStringLiteral("status"),
                                  RowFilter::Op::In,
                                  false,
                                  {},
                                  {QStringLiteral("asignado"), QStringLiteral("en_camino")}}};
    underway.order = {OrderKey{QStringLiteral("updated_at"), false, OrderKey::Nulls::First},
                      OrderKey{QStringLiteral("created_at"), false, OrderKey::Nulls::Default}};
    underway.limit = 1;
    const auto found = m_tables.select(QStringLiteral("delivery_orders"), underway);
    if (!found.ok())
        return fail(tick, QStringLiteral("deliveries"), found.error());
    if (!found.value().isEmpty())
        advanceDelivery(found.value().object(0), tick);
    else
        assignPendingOrder(tick);
}

bool MarketSimulation::advanceDelivery(const QJsonObject &delivery, Tick &tick)
{
    const QString id = delivery.value(QLatin1String("id")).toString();
    const bool arriving = delivery.value(QLatin1String("status")).toString() == QLatin1String("en_camino");
    const QString next = arriving ? QStringLiteral("entregado") : QStringLiteral("en_camino");
    const QString at = now();
    const auto moved = m_tables.update(
        QStringLiteral("delivery_orders"), TableQuery::where({RowFilter::eq(QStringLiteral("id"), id)}),
        QJsonObject{{QStringLiteral("status"), next}, {QStringLiteral("updated_at"), at}});
    if (!moved.ok()) {
        fail(tick, QStringLiteral("delivery ") + id, moved.error());
        return false;
    }
    tick.deliveryId = id;
    tick.deliveryStatus = next;
    if (arriving) {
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
    return true;
}

bool MarketSimulation::assignPendingOrder(Tick &tick)
{
    const QStringList messengers = knownMessengers(tick);
    if (messengers.isEmpty())
        return false;
    TableQuery oldest =
        TableQuery::where({RowFilter::eq(QStringLiteral("status"), QStringLiteral("pending"))});
    oldest.order = {OrderKey{QStringLiteral("created_at"), false, OrderKey::Nulls::Default}};
    oldest.limit = 1;
    const auto pending = m_tables.select(QStringLiteral("orders_velora"), oldest);
    if (!pending.ok()) {
        fail(tick, QStringLiteral("pending orders"), pending.error());
        return false;
    }
    if (pending.value().isEmpty())
        return false;

    const QJsonObject order = pending.value().object(0);
    const QString id = order.value(QLatin1String("id")).toString();
    const QString phone = order.value(QLatin1String("user_phone")).isString()
                              ? order.value(QLatin1String("user_phone")).toString()
                              : order.value(QLatin1String("remitter")).toString();
    const QString address = order.value(QLatin1String("delivery_address")).isString()
                                ? order.value(QLatin1String("delivery_address")).toString()
                                : order.value(QLatin1String("address")).toString();
    const double latitude = around(kCentreLatitude, 0.04);
    const double longitude = around(kCentreLongitude, 0.04);
    const double distance = distanceKm(kCentreLatitude, kCentreLongitude, latitude, longitude);
    const QString at = now();
    const QJsonObject delivery{
        {QStringLiteral("id"), id},
        {QStringLiteral("messenger_id"), messengers.at(static_cast<int>(m_step % messengers.size()))},
        {QStringLiteral("status"), QStringLiteral("asignado")},
        {QStringLiteral("customer_name"), order.value(QLatin1String("user_name"))},
        {QStringLiteral("customer_phone"), phone.isEmpty() ? QJsonValue() : QJsonValue(phone)},
        {QStringLiteral("delivery_address"), address.isEmpty() ? QJsonValue() : QJsonValue(address)},
        {QStringLiteral("latitude"), latitude},
        {QStringLiteral("longitude"), longitude},
        {QStringLiteral("estimated_distance"), cents(distance)},
        // About 3 minutes per km in town, plus 5 to hand over.
        {QStringLiteral("estimated_time"), 5 + static_cast<int>(std::ceil(distance * 3))},
        {QStringLiteral("updated_at"), at}};
    QString error;
    const bool done = m_tables.transaction(
        [&] {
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
    tick.deliveryId = id;
    tick.deliveryStatus = QStringLiteral("asignado");
    return true;
}

QStringList MarketSimulation::knownMessengers(Tick &tick)
{
    QSet<QString> seen;
    for (const QString &table :
         {QStringLiteral("messenger_status_history"), QStringLiteral("delivery_orders")}) {
        TableQuery recent;
        recent.select = {SelectItem{QStringLiteral("messenger_id"), {}}};
        recent.filters = {
            RowFilter{QStringLiteral("messenger_id"), RowFilter::Op::Is, true, QStringLiteral("null"), {}}};
        recent.order = {OrderKey{QStringLiteral("created_at"), true, OrderKey::Nulls::Last}};
        recent.limit = 200;
        const auto rows = m_tables.select(table, recent);
        if (!rows.ok()) {
            fail(tick, QStringLiteral("messengers"), rows.error());
            continue;
        }
        for (const QJsonObject &row : rows.value().objects())
            seen.insert(row.value(QLatin1String("messenger_id")).toString());
    }
    QStringList messengers(seen.begin(), seen.end());
    messengers.sort();
    return messengers;
}

void MarketSimulation::reportMessenger(Tick &tick)
{
    const QStringList messengers = knownMessengers(tick);
    if (messengers.isEmpty())
        return;
    const QString messenger = messengers.at(static_cast<int>(m_step % messengers.size()));

    TableQuery latest = TableQuery::where({RowFilter::eq(QStringLiteral("messenger_id"), messenger)});
    latest.order = {OrderKey{QStringLiteral("created_at"), true, OrderKey::Nulls::Last},
                    OrderKey{QStringLiteral("id"), true, OrderKey::Nulls::Last}};
    latest.limit = 1;
    const auto previousRows = m_tables.select(QStringLiteral("messenger_status_history"), latest);
    if (!previousRows.ok())
        return fail(tick, QStringLiteral("messenger ") + messenger, previousRows.error());
    const QJsonObject previous =
        previousRows.value().isEmpty() ? QJsonObject() : previousRows.value().object(0);

    // A messenger out on a delivery is busy; the deliveries handed over since the last report
    // add to the counters, and the day's count starts again on a new day.
    const auto underway =
        m_tables.count(QStringLiteral("delivery_orders"),
                       {RowFilter::eq(QStringLiteral("messenger_id"), messenger),
                        RowFilter{QStringLiteral("status"),
                                  RowFilter::Op::In,
                                  false,
                                  {},
                                  {QStringLiteral("asignado"), QStringLiteral("en_camino")}}});
    if (!underway.ok())
        return fail(tick, QStringLiteral("messenger ") + messenger, underway.error());
    const QString lastSeenText = previous.value(QLatin1String("last_seen")).toString();
    TableQuery handedOver =
        TableQuery::where({RowFilter::eq(QStringLiteral("messenger_id"), messenger),
                           RowFilter::eq(QStringLiteral("status"), QStringLiteral("entregado"))});
    if (!lastSeenText.isEmpty())
        handedOver.filters << RowFilter{
            QStringLiteral("updated_at"), RowFilter::Op::Gt, false, lastSeenText, {}};
    const auto delivered = m_tables.select(QStringLiteral("delivery_orders"), handedOver);
    if (!delivered.ok())
        return fail(tick, QStringLiteral("messenger ") + messenger, delivered.error());

    const QDateTime lastSeen = QDateTime::fromString(lastSeenText, Qt::ISODateWithMs);
    const QDateTime current = QDateTime::currentDateTimeUtc();
    int completedToday = lastSeen.isValid() && lastSeen.toUTC().date() == current.date()
                             ? previous.value(QLatin1String("completed_today")).toInt()
                             : 0;
    int totalDeliveries = previous.value(QLatin1String("total_deliveries")).toInt();
    double totalDistance = previous.value(QLatin1String("total_distance")).toDouble();
    for (const QJsonObject &delivery : delivered.value().objects()) {
        ++completedToday;
        ++totalDeliveries;
        // There and back again.
        totalDistance += 2 * delivery.value(QLatin1String("estimated_distance")).toDouble(1.5);
    }
    const QString status = underway.value() > 0 ? QStringLiteral("ocupado") : pick(idleStates());
    const double rating = previous.value(QLatin1String("rating")).isDouble()
                              ? previous.value(QLatin1String("rating")).toDouble()
                              : 4.0 + m_random.bounded(10) / 10.0;
    const double latitude =
        around(previous.value(QLatin1String("latitude")).toDouble(kCentreLatitude), 0.005);
    const double longitude =
        around(previous.value(QLatin1String("longitude")).toDouble(kCentreLongitude), 0.005);
    const QJsonObject report{{QStringLiteral("messenger_id"), messenger},
                             {QStringLiteral("status"), status},
                             {QStringLiteral("last_seen"), current.toString(Qt::ISODateWithMs)},
                             {QStringLiteral("completed_today"), completedToday},
                             {QStringLiteral("total_deliveries"), totalDeliveries},
                             {QStringLiteral("rating"), rating},
                             {QStringLiteral("total_distance"), std::round(totalDistance * 10.0) / 10.0},
                             {QStringLiteral("latitude"), latitude},
                             {QStringLiteral("longitude"), longitude}};
    const auto stored = m_tables.insert(QStringLiteral("messenger_status_history"), {report});
    if (!stored.ok())
        return fail(tick, QStringLiteral("messenger ") + messenger, stored.error());
    tick.messengerId = messenger;
}

void MarketSimulation::writeToBot(Tick &tick)
{
    IncomingChat chat;
    chat.phoneNumber = phoneNumber();
    // Most customers write from a saved contact; now and then a message comes from a group.
    chat.inGroup = m_random.bounded(10) == 0;
    chat.fromContact = m_random.bounded(10) < 7;
    BotInbox inbox(m_ctx, m_tables);
    QString error;
    const auto reply = inbox.receive(chat, pick(customerQuestions()), &error);
    if (!reply) {
        tick.failures << QStringLiteral("bot: ") + error;
        return;
    }
    tick.customerPhone = chat.phoneNumber;
    tick.botAnswered = reply->answered;
}

} // namespace vserver
