#pragma once

#include <QJsonArray>
#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <cstddef>

namespace vserver {

// The random choices of the demo market, from a generator seeded with a fixed number so that a
// market can be made again exactly.
class MarketRandom {
public:
    explicit MarketRandom(quint32 seed)
        : m_rng(seed)
    {
    }

    int below(int n) { return int(m_rng.bounded(quint32(n))); }
    bool chance(double p) { return m_rng.generateDouble() < p; }
    double between(double lo, double hi) { return lo + m_rng.generateDouble() * (hi - lo); }
    template<typename T, std::size_t N> const T &pick(const T (&items)[N]) { return items[below(int(N))]; }
    template<typename T> const T &pick(const QList<T> &items) { return items.at(below(int(items.size()))); }
    // How many of a kind happen in a stretch of time where `expected` of them are due, each on
    // its own (a Poisson draw).
    int occurrences(double expected);
    QString uuid();
    QString phone();

private:
    QRandomGenerator m_rng;
};

// The neighbourhood the demo market serves, its customers and its shelf: the seeded history and
// the simulated present draw from the same ones, so that both look like one shop.
namespace market {

constexpr double centreLatitude = 4.6533;
constexpr double centreLongitude = -74.0836;

// How many of a kind a day brings: `fewest` plus 0 to `spread` - 1 more, evenly.
struct DailyCount {
    int fewest;
    int spread;
    constexpr double mean() const { return fewest + (spread - 1) / 2.0; }
};
constexpr DailyCount ordersOnADay{11, 6};
constexpr int weekendExtraOrders = 3;     // on Saturdays and Sundays
constexpr DailyCount queriesOnADay{4, 6}; // customers writing to the bot

struct Customer {
    QString name;
    QString phone;
    QString address;
};
Customer makeCustomer(MarketRandom &rnd);

// The lines of one order (1 to 6 different products, 1 to 4 of each) and what they cost.
struct Basket {
    QJsonArray items;
    double total = 0;
};
Basket makeBasket(MarketRandom &rnd);

QString paymentMethod(MarketRandom &rnd);

// An amount rounded to cents.
double cents(double value);

} // namespace market

} // namespace vserver
