/*
 * Makes the random ingredients of the demo market: customers, baskets, payment methods, ids and
 * phones. Each maker takes its choices from the MarketRandom it is given, which advances with
 * every draw, so the same seed repeats the same values only if the calls come in the same order.
 * The tables below are the pools that are picked from, and their lengths take part in each pick.
 */
#include "seed/market_catalogue.h"

#include <QJsonObject>
#include <QList>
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

// pick() scales a draw to the array's length, so adding or removing a name changes which customers
// an existing seed produces.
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

} // namespace

// With expected = 2 the limit is about 0.135; draws of 0.6, 0.5 and 0.4 give products 0.6, 0.3 and
// 0.12, so the result is 2. An expected count of 0 makes the limit 1, which no draw reaches, and
// gives 0. A result of n uses n + 1 draws.
int MarketRandom::occurrences(double expected)
{
    // Knuth's method: multiply uniform draws until the product falls below e^-expected.
    const double limit = std::exp(-expected);
    int count = 0;
    double product = m_rng.generateDouble();
    while (product > limit) {
        ++count;
        product *= m_rng.generateDouble();
    }
    return count;
}

// Four draws give 16 bytes. The masks set the version 4 and variant bits before the 32 hex digits
// are cut into groups of 8, 4, 4, 4 and 12.
QString MarketRandom::uuid()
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

// Adding 100000000 keeps the number at nine digits starting with 1: a draw of 23456789 becomes
// "+57 3123456789".
QString MarketRandom::phone()
{
    return QStringLiteral("+57 3%1").arg(below(100000000) + 100000000, 9, 10, QLatin1Char('0'));
}

namespace market {

// The +1 keeps street and house numbers from being 0, and the last one is padded to two digits, as
// in "Calle 45 #12-07, Suba".
Customer makeCustomer(MarketRandom &rnd)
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

Basket makeBasket(MarketRandom &rnd)
{
    Basket basket;
    const int lines = 1 + rnd.below(6);
    QList<int> chosen;
    // A product already chosen is drawn again, so the lines differ. This ends because at most 6 of
    // the 40 products are wanted; a shelf shorter than the largest basket could loop forever.
    while (chosen.size() < lines) {
        const int p = rnd.below(int(std::size(kProducts)));
        if (!chosen.contains(p))
            chosen.append(p);
    }
    for (int p : chosen) {
        const int quantity = 1 + rnd.below(4);
        basket.items.append(QJsonObject{{QStringLiteral("name"), QString::fromUtf8(kProducts[p].name)},
                                        {QStringLiteral("price"), kProducts[p].price},
                                        {QStringLiteral("quantity"), quantity}});
        basket.total += kProducts[p].price * quantity;
    }
    // Binary fractions leave a residue in the sum: three items at 1.10 add up to
    // 3.3000000000000003, which this brings back to 3.3.
    basket.total = cents(basket.total);
    return basket;
}

QString paymentMethod(MarketRandom &rnd)
{
    return QString::fromUtf8(rnd.pick(kPayments));
}

// Halves round away from zero, as std::round does; 7.126 becomes 712.6, then 713, then 7.13.
double cents(double value)
{
    return std::round(value * 100.0) / 100.0;
}

} // namespace market

} // namespace vserver
