/*
 * Builds about four months of demo trade in memory and writes it to the database when the orders
 * table is empty. seedMarket is the way in: one random generator and one reading of the clock pass
 * through the make functions, which append JSON rows to a shared Market, and its lists are then
 * inserted table by table. The generator is shared state, so the order of the calls, and of the
 * draws inside them, decides what a seed number yields. Deliveries are derived from the finished
 * orders, which is why makeOrders builds both.
 */
#include "seed/market_seed.h"

#include "seed/market_catalogue.h"
#include "storage/table_store.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <cmath>

namespace vserver {

namespace {

// UTF-8 text with accents, so it has to be read with QString::fromUtf8; fromLatin1 would garble
// "portería". About one order in five gets a note.
const char *const kNotes[] = {"Tocar el timbre",
                              "Dejar en portería",
                              "Sin bolsas plásticas",
                              "Llamar al llegar",
                              "Entregar después de las 6 p. m.",
                              "Pago con billete grande"};

struct KnowledgeEntry {
    // Comma-separated words in one string. They are stored as they stand; nothing here splits
    // them.
    const char *keywords;
    const char *answer;
    int priority;
    // Only copied to the row. makeQueries does not look at it, so the answer of an inactive entry
    // can still turn up in a past query.
    bool active;
    const char *category; // nullptr: none
};

// makeKnowledge writes one row per entry, and makeQueries takes its responses from the same table.
// Adding or removing an entry shifts the random sequence, so the status reports and queries of a
// given seed change as well, while the orders, drawn earlier, stay as they were.
const KnowledgeEntry kKnowledge[] = {
    {"envio, entrega, delivery, domicilio",
     "Hacemos entregas a domicilio todos los días. Tu pedido llega en 30 a 60 minutos según la zona.", 100,
     true, "envíos"},
    {"costo envio, valor domicilio, cuanto cuesta el envio",
     "El envío cuesta 2,50 y es gratis en pedidos desde 30,00.", 95, true, "envíos"},
    {"zona, cobertura, barrio, llegan a",
     "Cubrimos Chapinero, Usaquén, Teusaquillo, Suba, Kennedy, Engativá y Fontibón. Escríbenos tu dirección "
     "y te "
     "confirmamos.",
     90, true, "envíos"},
    {"rastreo, donde esta mi pedido, seguimiento",
     "Puedes preguntar por tu pedido con su número; te contamos en qué etapa está y quién lo lleva.", 88,
     true, "envíos"},
    {"pago, pagar, formas de pago, metodos de pago",
     "Aceptamos efectivo, tarjeta débito o crédito, transferencia y Nequi.", 85, true, "pagos"},
    {"tarjeta, datafono, credito", "El mensajero lleva datáfono: puedes pagar con tarjeta al recibir.", 80,
     true, "pagos"},
    {"transferencia, cuenta bancaria, nequi",
     "Para transferencias te enviamos los datos de la cuenta al confirmar el pedido. Envía el comprobante "
     "por aquí.",
     78, true, "pagos"},
    {"factura, factura electronica, nit",
     "Con gusto te enviamos factura electrónica: comparte tu nombre o razón social, NIT y correo.", 60, true,
     "pagos"},
    {"horario, abren, cierran, hora",
     "Atendemos de lunes a sábado de 7:00 a. m. a 10:00 p. m. y domingos y festivos de 8:00 a. m. a 8:00 p. "
     "m.",
     92, true, "horarios"},
    {"festivo, domingo, feriado", "Domingos y festivos abrimos de 8:00 a. m. a 8:00 p. m.", 70, true,
     "horarios"},
    {"pedido, como pedir, hacer pedido, comprar",
     "Escríbenos la lista de productos y tu dirección; te confirmamos el total y la hora de entrega.", 87,
     true, "pedidos"},
    {"cancelar, anular pedido",
     "Puedes cancelar tu pedido mientras no haya salido con el mensajero. Escríbenos el número de pedido.",
     75, true, "pedidos"},
    {"cambiar pedido, agregar producto, modificar",
     "Si el pedido aún no sale, podemos agregar o quitar productos. Dinos qué cambio quieres hacer.", 72,
     true, "pedidos"},
    {"devolucion, reembolso, producto dañado, mal estado",
     "Si un producto llegó en mal estado, envíanos una foto y te lo cambiamos o reembolsamos el mismo día.",
     82, true, "devoluciones"},
    {"garantia, cambio", "Los cambios se hacen dentro de las 24 horas siguientes a la entrega.", 55, true,
     "devoluciones"},
    {"promocion, descuento, oferta",
     "Esta semana tenemos 2x1 en yogures y 15 % de descuento en frutas y verduras los martes.", 65, true,
     "productos"},
    {"disponible, hay, tienen, agotado",
     "Dinos qué producto buscas y te confirmamos si está disponible o te sugerimos uno similar.", 68, true,
     "productos"},
    {"organico, sin gluten, vegano",
     "Tenemos una sección de productos orgánicos, sin gluten y veganos. Pregúntanos por el que necesites.",
     50, false, "productos"},
    {"hola, buenas, buenos dias, buenas tardes", "¡Hola! Bienvenido a Velora. ¿En qué podemos ayudarte hoy?",
     40, true, nullptr},
    {"gracias, muchas gracias", "¡Con gusto! Estamos para servirte.", 30, false, nullptr},
};

// makeQueries draws an index below std::size of this table, so it can grow without another change,
// but a new length alters which questions a given seed picks.
const char *const kQuestions[] = {
    "¿Hacen envíos a Suba?",
    "¿Cuánto cuesta el domicilio?",
    "¿A qué hora abren mañana?",
    "¿Aceptan Nequi?",
    "¿Dónde está mi pedido?",
    "Quiero cancelar mi pedido",
    "¿Tienen leche deslactosada?",
    "¿Puedo pagar con tarjeta?",
    "Buenas tardes",
    "¿Abren los domingos?",
    "Me llegó un producto dañado",
    "¿Qué promociones tienen?",
    "Necesito factura electrónica",
    "¿Puedo agregar algo a mi pedido?",
    "Gracias",
    "¿Cómo hago un pedido?",
};

// The 64-bit type carries over to the products below: 30 days are 2,592,000,000 ms, more than a
// 32-bit int can hold.
constexpr qint64 kMsecsPerDay = 86400000;
// The point around which deliveries and status reports are scattered, up to 0.06 degrees of
// latitude and 0.05 of longitude away.
const double kCentreLat = market::centreLatitude;
const double kCentreLon = market::centreLongitude;

// Writes an instant as UTC text with milliseconds, 0 giving 1970-01-01T00:00:00.000Z. The fixed
// width makes text order equal time order, and makeOrders parses the same format back when it
// derives the deliveries.
QString isoUtc(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC).toString(Qt::ISODateWithMs);
}

// Recent orders are still moving; older ones are settled.
QString orderStatus(MarketRandom &rnd, qint64 ageMsecs)
{
    // Drawn once, before the age is looked at, so an order uses up one random number here
    // whichever set of shares applies.
    const double r = rnd.between(0, 1);
    // The arguments are shares laid end to end between 0 and 1, and what they leave over is the
    // cancelled share. With 0.10, 0.25 and 0.55, a draw of 0.30 passes 0.10 but stays under 0.35,
    // so it gives "processing"; from 0.90 up the order is cancelled.
    auto choose = [&](double pending, double processing, double delivered) {
        if (r < pending)
            return QStringLiteral("pending");
        if (r < pending + processing)
            return QStringLiteral("processing");
        if (r < pending + processing + delivered)
            return QStringLiteral("delivered");
        return QStringLiteral("cancelled");
    };
    // Less than a day old: 45 % pending and, as the remainder, 5 % cancelled.
    if (ageMsecs < kMsecsPerDay)
        return choose(0.45, 0.35, 0.15);
    if (ageMsecs < 3 * kMsecsPerDay)
        return choose(0.10, 0.25, 0.55);
    // Three days or older: 83 % delivered and 12 % cancelled, with a few stragglers still open.
    return choose(0.02, 0.03, 0.83);
}

// The rows waiting to be stored, one list for each table that seedMarket fills. Nothing reaches
// the database until the make functions have finished, so these lists can still be patched by
// index.
struct Market {
    QList<QJsonObject> orders;
    QList<QJsonObject> deliveries;
    QList<QJsonObject> knowledge;
    QList<QJsonObject> statuses;
    QList<QJsonObject> queries;
};

// Fills market->orders, patches a few of them, then derives market->deliveries. The steps depend
// on that order: the patches count back from the end of the full list, and the deliveries copy the
// patched values.
void makeOrders(MarketRandom &rnd, qint64 now, const QStringList &messengers, Market *market)
{
    // A fixed pool of 260 customers from which the orders draw, so the same name, phone and
    // address come back on several orders, as with regular buyers.
    QList<market::Customer> customers;
    for (int i = 0; i < 260; ++i)
        customers.append(market::makeCustomer(rnd));

    for (int day = 119; day >= 0; --day) {
        // Days here are 24-hour stretches counted back from now, not calendar days. Day 119 starts
        // 120 days ago and day 0 starts 24 hours ago, so the last stretch ends exactly at the
        // moment of seeding.
        const qint64 dayStart = now - qint64(day + 1) * kMsecsPerDay;
        const QDate date = QDateTime::fromMSecsSinceEpoch(dayStart, Qt::UTC).date();
        // Qt numbers the days from Monday as 1, so 6 and 7 are Saturday and Sunday. The date is
        // the UTC one on which the 24-hour stretch begins.
        const bool weekend = date.dayOfWeek() >= 6;
        const int count = market::ordersOnADay.fewest + rnd.below(market::ordersOnADay.spread) +
                          (weekend ? market::weekendExtraOrders : 0);
        for (int n = 0; n < count; ++n) {
            // A random point inside the stretch. Orders are therefore in sequence from day to day
            // but not within one day.
            const qint64 created = dayStart + qint64(rnd.between(0, 1) * double(kMsecsPerDay));
            const qint64 age = now - created;
            const market::Customer &customer = customers.at(rnd.below(int(customers.size())));
            const market::Basket basket = market::makeBasket(rnd);

            // Values in a braced list are evaluated from left to right, so the draws for id,
            // status, payment method and notes happen in the order written. Moving a field that
            // draws changes the data a seed produces.
            QJsonObject order{{QStringLiteral("id"), rnd.uuid()},
                              {QStringLiteral("user_name"), customer.name},
                              {QStringLiteral("user_phone"), customer.phone},
                              {QStringLiteral("remitter"), QJsonValue()},
                              {QStringLiteral("delivery_address"), customer.address},
                              {QStringLiteral("address"), QJsonValue()},
                              {QStringLiteral("items"), basket.items},
                              {QStringLiteral("total"), basket.total},
                              {QStringLiteral("status"), orderStatus(rnd, age)},
                              {QStringLiteral("payment_method"), market::paymentMethod(rnd)},
                              {QStringLiteral("notes"), rnd.chance(0.2)
                                                            ? QJsonValue(QString::fromUtf8(rnd.pick(kNotes)))
                                                            : QJsonValue()},
                              {QStringLiteral("created_at"), isoUtc(created)},
                              {QStringLiteral("updated_at"), QJsonValue()}};
            // Older clients wrote the address to "address" only.
            if (rnd.chance(0.05)) {
                // The address moves rather than being copied, leaving exactly one of the two
                // fields filled. The delivery loop below relies on that when it falls back to
                // "address".
                order.insert(QStringLiteral("address"), customer.address);
                order.insert(QStringLiteral("delivery_address"), QJsonValue());
            }
            const QString status = order.value(QStringLiteral("status")).toString();
            if (status != QLatin1String("pending")) {
                // An order that has left "pending" changed 10 to 180 minutes after it came in, but
                // not in the future: one created 5 minutes ago with a draw of 40 minutes gets now
                // as its time.
                order.insert(QStringLiteral("updated_at"),
                             isoUtc(std::min(now, created + qint64(rnd.between(10, 180) * 60000))));
            }
            market->orders.append(order);
        }
    }

    // A few rows the console has to read with its fall-backs.
    QList<QJsonObject> &orders = market->orders;
    // The odd rows are placed by distance from the newest order, so small offsets land among the
    // latest orders. The largest offset is 500, which means the loop above must have made at least
    // 501 orders or the index falls outside the list.
    const qsizetype last = orders.size() - 1;
    // The capital letter matters below too: the delivery loop compares exact text, so these orders
    // get no delivery.
    orders[last - 2].insert(QStringLiteral("status"), QStringLiteral("Pending"));
    orders[last - 40].insert(QStringLiteral("status"), QStringLiteral("Pending"));
    orders[last - 300].insert(QStringLiteral("status"), QStringLiteral("Pending"));
    // A null name is carried over to customer_name if the order gets a delivery.
    orders[last - 5].insert(QStringLiteral("user_name"), QJsonValue());
    orders[last - 222].insert(QStringLiteral("user_name"), QJsonValue());
    for (qsizetype i : {last - 7, last - 90}) {
        QString digits = orders[i].value(QStringLiteral("user_phone")).toString();
        // Leaves the bare number: "+57 300" would become "57300". The phone is then cleared, so
        // that "remitter" is the only place to find it.
        digits.remove(QLatin1Char(' ')).remove(QLatin1Char('+'));
        orders[i].insert(QStringLiteral("remitter"), digits);
        orders[i].insert(QStringLiteral("user_phone"), QJsonValue());
    }
    for (qsizetype i : {last - 11, last - 500}) // whole amounts, written as integers
        orders[i].insert(QStringLiteral("total"),
                         qint64(std::llround(orders[i].value(QStringLiteral("total")).toDouble())));

    // Deliveries: the orders of the last 30 days that left the shop.
    QJsonObject withoutStatus;
    // Reading through as_const keeps the loop from detaching the list, which would copy it if its
    // data were shared.
    for (const QJsonObject &order : std::as_const(orders)) {
        const QString status = order.value(QStringLiteral("status")).toString();
        const qint64 created =
            QDateTime::fromString(order.value(QStringLiteral("created_at")).toString(), Qt::ISODateWithMs)
                .toMSecsSinceEpoch();
        // The age comes from the stored created_at text, since the row is the only place that
        // still holds it. Exactly 30 days old still counts.
        if (now - created > 30 * kMsecsPerDay)
            continue;
        QString stage;
        // The order's status decides the stage: "processing" is split evenly between assigned and
        // on the way, "delivered" is handed over. Pending and cancelled orders never left the shop
        // and are skipped before anything more is drawn for them.
        if (status == QLatin1String("processing"))
            stage = rnd.chance(0.5) ? QStringLiteral("asignado") : QStringLiteral("en_camino");
        else if (status == QLatin1String("delivered"))
            stage = QStringLiteral("entregado");
        else
            continue;
        // The delivery gets the phone from whichever field holds it, so the rows whose number was
        // moved to "remitter" above still have one.
        const QJsonValue phone = order.value(QStringLiteral("user_phone")).isString()
                                     ? order.value(QStringLiteral("user_phone"))
                                     : order.value(QStringLiteral("remitter"));
        const QJsonValue address = order.value(QStringLiteral("delivery_address")).isString()
                                       ? order.value(QStringLiteral("delivery_address"))
                                       : order.value(QStringLiteral("address"));
        // Drawn on its own, not worked out from the coordinates below. The estimated time follows
        // from it as 8 minutes plus 4 per km, cut to whole minutes: 2.5 km gives 18.
        const double distance = market::cents(rnd.between(0.8, 12.0));
        // Assigned 3 to 25 minutes after the order and updated 5 to 60 minutes after that, both
        // capped at now. Hence created_at is never later than updated_at, nor either of them in
        // the future.
        const qint64 assigned = std::min(now, created + qint64(rnd.between(3, 25) * 60000));
        // The delivery takes the order's own id. That is the only link between the two rows, and
        // the simulation uses it to close an order when its delivery is handed over.
        QJsonObject delivery{{QStringLiteral("id"), order.value(QStringLiteral("id"))},
                             {QStringLiteral("messenger_id"),
                              messengers.isEmpty()
                                  ? QJsonValue()
                                  : QJsonValue(messengers.at(rnd.below(int(messengers.size()))))},
                             {QStringLiteral("status"), stage},
                             {QStringLiteral("customer_name"), order.value(QStringLiteral("user_name"))},
                             {QStringLiteral("customer_phone"), phone},
                             {QStringLiteral("delivery_address"), address},
                             {QStringLiteral("latitude"), kCentreLat + rnd.between(-0.06, 0.06)},
                             {QStringLiteral("longitude"), kCentreLon + rnd.between(-0.05, 0.05)},
                             {QStringLiteral("estimated_distance"), distance},
                             {QStringLiteral("estimated_time"), int(8 + distance * 4)},
                             {QStringLiteral("created_at"), isoUtc(assigned)},
                             {QStringLiteral("updated_at"),
                              isoUtc(std::min(now, assigned + qint64(rnd.between(5, 60) * 60000)))}};
        market->deliveries.append(delivery);
    }
    // One delivery whose stage was never written.
    for (qsizetype i = market->deliveries.size() - 1; i >= 0; --i) {
        // Searching from the end picks the last assigned delivery in the list, one of the newest.
        // If there is none, no row is changed.
        if (market->deliveries[i].value(QStringLiteral("status")).toString() == QLatin1String("asignado")) {
            market->deliveries[i].insert(QStringLiteral("status"), QJsonValue());
            break;
        }
    }
}

// Appends one row per entry of kKnowledge, in the order of the table.
void makeKnowledge(MarketRandom &rnd, qint64 now, Market *market)
{
    for (const KnowledgeEntry &e : kKnowledge) {
        // At least 30 days ago, while an update comes at most 20 days after creation. The latest
        // possible update is thus 10 days old, and no cap at now is needed.
        const qint64 created = now - qint64(rnd.between(30, 150) * double(kMsecsPerDay));
        market->knowledge.append(QJsonObject{
            {QStringLiteral("id"), rnd.uuid()},
            {QStringLiteral("keywords"), QString::fromUtf8(e.keywords)},
            {QStringLiteral("answer"), QString::fromUtf8(e.answer)},
            {QStringLiteral("priority"), e.priority},
            {QStringLiteral("active"), e.active},
            {QStringLiteral("category"),
             e.category ? QJsonValue(QString::fromUtf8(e.category)) : QJsonValue()},
            {QStringLiteral("created_at"), isoUtc(created)},
            {QStringLiteral("updated_at"),
             rnd.chance(0.4) ? QJsonValue(isoUtc(created + qint64(rnd.between(1, 20) * double(kMsecsPerDay))))
                             : QJsonValue()}});
    }
}

void makeStatusReports(MarketRandom &rnd, qint64 now, const QStringList &messengers, Market *market)
{
    static const char *const states[] = {"disponible", "ocupado", "en_descanso", "fuera_de_linea"};
    // Reports over the last week, more of them lately, so every "seen … ago" form shows up.
    for (int i = 0; i < 300; ++i) {
        // Cubing a number between 0 and 1 pushes it towards 0. A draw of 0.5 becomes 0.125 of 192
        // hours, or 24 hours, so about half of the reports fall within the last day and the oldest
        // go back eight days.
        const double hoursAgo = std::pow(rnd.between(0, 1), 3) * 24 * 8;
        const qint64 seen = now - qint64(hoursAgo * 3600000.0);
        // Goes round the messengers in turn, so they get nearly equal numbers of reports. The
        // check for an empty list avoids a remainder by zero; the reports then carry a null
        // messenger.
        const int messenger = messengers.isEmpty() ? 0 : i % int(messengers.size());
        // One report in ten has a full 5; the others are rounded to one decimal. Comparing with
        // 5.0 below is exact, because 50 / 10 has no rounding error, and it writes that rating as
        // an integer.
        const double rating = rnd.chance(0.1) ? 5.0 : std::round(rnd.between(3.5, 5.0) * 10) / 10;
        QJsonObject report{{QStringLiteral("messenger_id"),
                            messengers.isEmpty() ? QJsonValue() : QJsonValue(messengers.at(messenger))},
                           {QStringLiteral("status"), QString::fromLatin1(states[rnd.below(4)])},
                           {QStringLiteral("last_seen"), isoUtc(seen)},
                           {QStringLiteral("completed_today"), rnd.below(16)},
                           {QStringLiteral("total_deliveries"), 20 + messenger * 97 + rnd.below(400)},
                           {QStringLiteral("rating"), rating == 5.0 ? QJsonValue(5) : QJsonValue(rating)},
                           {QStringLiteral("total_distance"), std::round(rnd.between(0, 120) * 10) / 10},
                           {QStringLiteral("latitude"), kCentreLat + rnd.between(-0.06, 0.06)},
                           {QStringLiteral("longitude"), kCentreLon + rnd.between(-0.05, 0.05)},
                           {QStringLiteral("created_at"), isoUtc(seen)}};
        market->statuses.append(report);
    }
    // Every state at least once, one in the wrong case, and one messenger never seen.
    for (int s = 0; s < 4; ++s)
        market->statuses[s].insert(QStringLiteral("status"), QString::fromLatin1(states[s]));
    // Rows 7 and 11 lie beyond the four set just above, so the sample of each state stays intact.
    market->statuses[7].insert(QStringLiteral("status"), QStringLiteral("Disponible"));
    market->statuses[11].insert(QStringLiteral("last_seen"), QJsonValue());
}

// Appends past bot messages for the same 120 stretches of 24 hours that makeOrders uses.
void makeQueries(MarketRandom &rnd, qint64 now, Market *market)
{
    for (int day = 119; day >= 0; --day) {
        const int count = market::queriesOnADay.fewest + rnd.below(market::queriesOnADay.spread);
        for (int n = 0; n < count; ++n) {
            const qint64 created =
                now - qint64(day + 1) * kMsecsPerDay + qint64(rnd.between(0, 1) * double(kMsecsPerDay));
            const int q = rnd.below(int(std::size(kQuestions)));
            // Drawn independently of the question, so a response need not match what was asked.
            // About 15 % of the rows have no response at all.
            const KnowledgeEntry &answer = kKnowledge[rnd.below(int(std::size(kKnowledge)))];
            market->queries.append(
                QJsonObject{{QStringLiteral("customer_phone"), rnd.phone()},
                            {QStringLiteral("query"), QString::fromUtf8(kQuestions[q])},
                            {QStringLiteral("response"),
                             rnd.chance(0.85) ? QJsonValue(QString::fromUtf8(answer.answer)) : QJsonValue()},
                            {QStringLiteral("created_at"), isoUtc(created)}});
        }
    }
}

} // namespace

// The error pointer is written without a check, so it must not be null. An empty list of
// messengers is accepted: deliveries and reports then have a null messenger_id.
bool seedMarket(ServerContext &ctx, const QStringList &messengerIds, quint32 seedNumber, QString *error)
{
    TableStore store(ctx);
    // An empty filter list counts the whole table. A failed count is reported as an error rather
    // than taken for an empty table, which could seed the market twice.
    const auto existing = store.count(QStringLiteral("orders_velora"), {});
    if (!existing.ok()) {
        *error = existing.error().message;
        return false;
    }
    // Existing orders are a success for the caller, and nothing has been drawn or written yet.
    if (existing.value() > 0)
        return true;

    MarketRandom rnd(seedNumber);
    // Read once and handed to each step, so that ages and caps at now agree across the tables.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    Market market;
    makeOrders(rnd, now, messengerIds, &market);
    makeKnowledge(rnd, now, &market);
    makeStatusReports(rnd, now, messengerIds, &market);
    makeQueries(rnd, now, &market);

    // The seeded orders stand for the market's past, before its order history began.
    store.setRecordsHistory(false);
    QString failure;
    // The first table that fails stops the loop, and returning false makes the transaction fail.
    // The same string receives the transaction's own errors, so it explains a failure of either
    // kind.
    const bool ok = store.transaction(
        [&] {
            const std::pair<const char *, const QList<QJsonObject> *> tables[] = {
                {"orders_velora", &market.orders},
                {"delivery_orders", &market.deliveries},
                {"knowledge_base_velora", &market.knowledge},
                {"messenger_status_history", &market.statuses},
                {"customer_queries_velora", &market.queries},
            };
            for (const auto &[table, rows] : tables) {
                const auto inserted = store.insert(QString::fromLatin1(table), *rows);
                if (!inserted.ok()) {
                    // Names the table, so the caller sees "seeding the market: delivery_orders: "
                    // followed by the store's message.
                    failure = QStringLiteral("%1: %2").arg(QLatin1String(table), inserted.error().message);
                    return false;
                }
            }
            return true;
        },
        &failure);
    if (!ok)
        *error = QStringLiteral("seeding the market: ") + failure;
    return ok;
}

} // namespace vserver
