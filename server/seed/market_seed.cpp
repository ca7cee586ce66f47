#include "seed/market_seed.h"

#include "storage/table_store.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <cmath>

namespace vserver {

namespace {

struct Product {
    const char *name;
    double price;
};

// A neighbourhood market's shelf.
const Product kProducts[] = {
    {"Leche entera 1 L", 1.25},
    {"Pan de molde", 2.10},
    {"Arroz 1 kg", 1.80},
    {"Huevos (docena)", 3.20},
    {"Café molido 500 g", 6.50},
    {"Aceite de oliva 1 L", 8.90},
    {"Pollo entero", 7.40},
    {"Manzanas 1 kg", 2.30},
    {"Plátanos 1 kg", 1.60},
    {"Tomates 1 kg", 2.10},
    {"Queso fresco 500 g", 4.75},
    {"Yogur natural", 0.95},
    {"Azúcar 1 kg", 1.20},
    {"Frijoles negros 500 g", 1.45},
    {"Pasta espagueti 500 g", 1.10},
    {"Atún en lata", 1.85},
    {"Agua mineral 1,5 L", 0.80},
    {"Jugo de naranja 1 L", 2.40},
    {"Detergente 2 kg", 6.90},
    {"Papel higiénico (12)", 5.60},
    {"Jabón de tocador", 1.05},
    {"Cerveza (6 latas)", 7.80},
    {"Galletas de avena", 1.95},
    {"Chocolate 100 g", 1.70},
    {"Cebollas 1 kg", 1.30},
    {"Papas 2 kg", 2.60},
    {"Carne molida 500 g", 5.90},
    {"Salmón 300 g", 9.75},
    {"Mantequilla 250 g", 2.85},
    {"Harina de maíz 1 kg", 1.55},
    {"Lentejas 500 g", 1.35},
    {"Aguacates (3)", 3.50},
    {"Limones 1 kg", 1.90},
    {"Champú 400 ml", 4.20},
    {"Pasta dental", 2.25},
    {"Servilletas (200)", 1.40},
    {"Refresco de cola 2 L", 1.99},
    {"Vino tinto", 9.90},
    {"Helado de vainilla 1 L", 4.60},
    {"Cereal de maíz", 3.45},
};

const char *const kFirstNames[] = {"María",    "José",    "Luis",   "Ana",       "Carlos",  "Lucía",
                                   "Jorge",    "Sofía",   "Andrés", "Valentina", "Diego",   "Camila",
                                   "Juan",     "Isabela", "Pedro",  "Daniela",   "Miguel",  "Paula",
                                   "Santiago", "Laura",   "Felipe", "Gabriela",  "Ricardo", "Natalia"};
const char *const kLastNames[] = {"García", "Rodríguez", "Martínez", "López",  "González",
                                  "Pérez",  "Sánchez",   "Ramírez",  "Torres", "Flores",
                                  "Rivera", "Gómez",     "Díaz",     "Moreno", "Castro",
                                  "Vargas", "Rojas",     "Herrera",  "Medina", "Ortiz"};
const char *const kStreets[] = {"Calle", "Carrera", "Avenida", "Diagonal", "Transversal"};
const char *const kDistricts[] = {"Chapinero",      "Usaquén",      "Teusaquillo", "Suba",
                                  "Kennedy",        "Engativá",     "Fontibón",    "La Candelaria",
                                  "Barrios Unidos", "Puente Aranda"};
const char *const kPayments[] = {"efectivo", "tarjeta", "transferencia", "nequi"};
const char *const kNotes[] = {"Tocar el timbre",
                              "Dejar en portería",
                              "Sin bolsas plásticas",
                              "Llamar al llegar",
                              "Entregar después de las 6 p. m.",
                              "Pago con billete grande"};

struct KnowledgeEntry {
    const char *keywords;
    const char *answer;
    int priority;
    bool active;
    const char *category; // nullptr: none
};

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

constexpr qint64 kMsecsPerDay = 86400000;
const double kCentreLat = 4.6533;
const double kCentreLon = -74.0836;

class SeedRandom {
public:
    explicit SeedRandom(quint32 seed)
        : m_rng(seed)
    {
    }

    int below(int n) { return int(m_rng.bounded(quint32(n))); }
    bool chance(double p) { return m_rng.generateDouble() < p; }
    double between(double lo, double hi) { return lo + m_rng.generateDouble() * (hi - lo); }
    template<typename T, size_t N> const T &pick(const T (&items)[N]) { return items[below(int(N))]; }
    QString uuid()
    {
        quint32 words[4];
        m_rng.fillRange(words);
        QByteArray bytes(reinterpret_cast<const char *>(words), sizeof words);
        bytes[6] = char((bytes[6] & 0x0f) | 0x40);
        bytes[8] = char((bytes[8] & 0x3f) | 0x80);
        const QByteArray hex = bytes.toHex();
        return QString::fromLatin1(hex.left(8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' +
                                   hex.mid(16, 4) + '-' + hex.mid(20));
    }
    QString phone()
    {
        return QStringLiteral("+57 3%1").arg(below(100000000) + 100000000, 9, 10, QLatin1Char('0'));
    }

private:
    QRandomGenerator m_rng;
};

double cents(double value)
{
    return std::round(value * 100.0) / 100.0;
}

QString isoUtc(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC).toString(Qt::ISODateWithMs);
}

struct Customer {
    QString name;
    QString phone;
    QString address;
};

Customer makeCustomer(SeedRandom &rnd)
{
    Customer c;
    c.name =
        QString::fromUtf8(rnd.pick(kFirstNames)) + QLatin1Char(' ') + QString::fromUtf8(rnd.pick(kLastNames));
    c.phone = rnd.phone();
    c.address = QStringLiteral("%1 %2 #%3-%4, %5")
                    .arg(QString::fromUtf8(rnd.pick(kStreets)))
                    .arg(rnd.below(170) + 1)
                    .arg(rnd.below(90) + 1)
                    .arg(rnd.below(99) + 1, 2, 10, QLatin1Char('0'))
                    .arg(QString::fromUtf8(rnd.pick(kDistricts)));
    return c;
}

// Recent orders are still moving; older ones are settled.
QString orderStatus(SeedRandom &rnd, qint64 ageMsecs)
{
    const double r = rnd.between(0, 1);
    auto choose = [&](double pending, double processing, double delivered) {
        if (r < pending)
            return QStringLiteral("pending");
        if (r < pending + processing)
            return QStringLiteral("processing");
        if (r < pending + processing + delivered)
            return QStringLiteral("delivered");
        return QStringLiteral("cancelled");
    };
    if (ageMsecs < kMsecsPerDay)
        return choose(0.45, 0.35, 0.15);
    if (ageMsecs < 3 * kMsecsPerDay)
        return choose(0.10, 0.25, 0.55);
    return choose(0.02, 0.03, 0.83);
}

struct Market {
    QList<QJsonObject> orders;
    QList<QJsonObject> deliveries;
    QList<QJsonObject> knowledge;
    QList<QJsonObject> statuses;
    QList<QJsonObject> queries;
};

void makeOrders(SeedRandom &rnd, qint64 now, const QStringList &messengers, Market *market)
{
    QList<Customer> customers;
    for (int i = 0; i < 260; ++i)
        customers.append(makeCustomer(rnd));

    for (int day = 119; day >= 0; --day) {
        const qint64 dayStart = now - qint64(day + 1) * kMsecsPerDay;
        const QDate date = QDateTime::fromMSecsSinceEpoch(dayStart, Qt::UTC).date();
        const bool weekend = date.dayOfWeek() >= 6;
        const int count = 11 + rnd.below(6) + (weekend ? 3 : 0);
        for (int n = 0; n < count; ++n) {
            const qint64 created = dayStart + qint64(rnd.between(0, 1) * double(kMsecsPerDay));
            const qint64 age = now - created;
            const Customer &customer = customers.at(rnd.below(int(customers.size())));

            QJsonArray items;
            double total = 0;
            const int lines = 1 + rnd.below(6);
            QList<int> chosen;
            while (chosen.size() < lines) {
                const int p = rnd.below(int(std::size(kProducts)));
                if (!chosen.contains(p))
                    chosen.append(p);
            }
            for (int p : chosen) {
                const int quantity = 1 + rnd.below(4);
                items.append(QJsonObject{{QStringLiteral("name"), QString::fromUtf8(kProducts[p].name)},
                                         {QStringLiteral("price"), kProducts[p].price},
                                         {QStringLiteral("quantity"), quantity}});
                total += kProducts[p].price * quantity;
            }

            QJsonObject order{{QStringLiteral("id"), rnd.uuid()},
                              {QStringLiteral("user_name"), customer.name},
                              {QStringLiteral("user_phone"), customer.phone},
                              {QStringLiteral("remitter"), QJsonValue()},
                              {QStringLiteral("delivery_address"), customer.address},
                              {QStringLiteral("address"), QJsonValue()},
                              {QStringLiteral("items"), items},
                              {QStringLiteral("total"), cents(total)},
                              {QStringLiteral("status"), orderStatus(rnd, age)},
                              {QStringLiteral("payment_method"), QString::fromUtf8(rnd.pick(kPayments))},
                              {QStringLiteral("notes"), rnd.chance(0.2)
                                                            ? QJsonValue(QString::fromUtf8(rnd.pick(kNotes)))
                                                            : QJsonValue()},
                              {QStringLiteral("created_at"), isoUtc(created)},
                              {QStringLiteral("updated_at"), QJsonValue()}};
            // Older clients wrote the address to "address" only.
            if (rnd.chance(0.05)) {
                order.insert(QStringLiteral("address"), customer.address);
                order.insert(QStringLiteral("delivery_address"), QJsonValue());
            }
            const QString status = order.value(QStringLiteral("status")).toString();
            if (status != QLatin1String("pending")) {
                order.insert(QStringLiteral("updated_at"),
                             isoUtc(std::min(now, created + qint64(rnd.between(10, 180) * 60000))));
            }
            market->orders.append(order);
        }
    }

    // A few rows the console has to read with its fall-backs.
    QList<QJsonObject> &orders = market->orders;
    const qsizetype last = orders.size() - 1;
    orders[last - 2].insert(QStringLiteral("status"), QStringLiteral("Pending"));
    orders[last - 40].insert(QStringLiteral("status"), QStringLiteral("Pending"));
    orders[last - 300].insert(QStringLiteral("status"), QStringLiteral("Pending"));
    orders[last - 5].insert(QStringLiteral("user_name"), QJsonValue());
    orders[last - 222].insert(QStringLiteral("user_name"), QJsonValue());
    for (qsizetype i : {last - 7, last - 90}) {
        QString digits = orders[i].value(QStringLiteral("user_phone")).toString();
        digits.remove(QLatin1Char(' ')).remove(QLatin1Char('+'));
        orders[i].insert(QStringLiteral("remitter"), digits);
        orders[i].insert(QStringLiteral("user_phone"), QJsonValue());
    }
    for (qsizetype i : {last - 11, last - 500}) // whole amounts, written as integers
        orders[i].insert(QStringLiteral("total"),
                         qint64(std::llround(orders[i].value(QStringLiteral("total")).toDouble())));

    // Deliveries: the orders of the last 30 days that left the shop.
    QJsonObject withoutStatus;
    for (const QJsonObject &order : std::as_const(orders)) {
        const QString status = order.value(QStringLiteral("status")).toString();
        const qint64 created =
            QDateTime::fromString(order.value(QStringLiteral("created_at")).toString(), Qt::ISODateWithMs)
                .toMSecsSinceEpoch();
        if (now - created > 30 * kMsecsPerDay)
            continue;
        QString stage;
        if (status == QLatin1String("processing"))
            stage = rnd.chance(0.5) ? QStringLiteral("asignado") : QStringLiteral("en_camino");
        else if (status == QLatin1String("delivered"))
            stage = QStringLiteral("entregado");
        else
            continue;
        const QJsonValue phone = order.value(QStringLiteral("user_phone")).isString()
                                     ? order.value(QStringLiteral("user_phone"))
                                     : order.value(QStringLiteral("remitter"));
        const QJsonValue address = order.value(QStringLiteral("delivery_address")).isString()
                                       ? order.value(QStringLiteral("delivery_address"))
                                       : order.value(QStringLiteral("address"));
        const double distance = cents(rnd.between(0.8, 12.0));
        const qint64 assigned = std::min(now, created + qint64(rnd.between(3, 25) * 60000));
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
        if (market->deliveries[i].value(QStringLiteral("status")).toString() == QLatin1String("asignado")) {
            market->deliveries[i].insert(QStringLiteral("status"), QJsonValue());
            break;
        }
    }
}

void makeKnowledge(SeedRandom &rnd, qint64 now, Market *market)
{
    for (const KnowledgeEntry &e : kKnowledge) {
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

void makeStatusReports(SeedRandom &rnd, qint64 now, const QStringList &messengers, Market *market)
{
    static const char *const states[] = {"disponible", "ocupado", "en_descanso", "fuera_de_linea"};
    // Reports over the last week, more of them lately, so every "seen … ago" form shows up.
    for (int i = 0; i < 300; ++i) {
        const double hoursAgo = std::pow(rnd.between(0, 1), 3) * 24 * 8;
        const qint64 seen = now - qint64(hoursAgo * 3600000.0);
        const int messenger = messengers.isEmpty() ? 0 : i % int(messengers.size());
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
    market->statuses[7].insert(QStringLiteral("status"), QStringLiteral("Disponible"));
    market->statuses[11].insert(QStringLiteral("last_seen"), QJsonValue());
}

void makeQueries(SeedRandom &rnd, qint64 now, Market *market)
{
    for (int day = 119; day >= 0; --day) {
        const int count = 4 + rnd.below(6);
        for (int n = 0; n < count; ++n) {
            const qint64 created =
                now - qint64(day + 1) * kMsecsPerDay + qint64(rnd.between(0, 1) * double(kMsecsPerDay));
            const int q = rnd.below(int(std::size(kQuestions)));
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

bool seedMarket(ServerContext &ctx, const QStringList &messengerIds, quint32 seedNumber, QString *error)
{
    TableStore store(ctx);
    const auto existing = store.count(QStringLiteral("orders_velora"), {});
    if (!existing.ok()) {
        *error = existing.error().message;
        return false;
    }
    if (existing.value() > 0)
        return true;

    SeedRandom rnd(seedNumber);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    Market market;
    makeOrders(rnd, now, messengerIds, &market);
    makeKnowledge(rnd, now, &market);
    makeStatusReports(rnd, now, messengerIds, &market);
    makeQueries(rnd, now, &market);

    QString failure;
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
