#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QtGlobal>

// One point of the sales trend: the orders of one calendar day. Made whole, never changed.
class OrderTrend {
    Q_GADGET
    Q_PROPERTY(QDateTime date READ date CONSTANT)
    Q_PROPERTY(qint64 orderCount READ orderCount CONSTANT)
    Q_PROPERTY(double revenue READ revenue CONSTANT)

public:
    OrderTrend() = default;
    OrderTrend(QDateTime date, qint64 orderCount, double revenue)
        : m_date(std::move(date))
        , m_orderCount(orderCount)
        , m_revenue(revenue)
    {
    }

    // Local midnight of the day (the first moment of it where midnight does not exist).
    const QDateTime &date() const { return m_date; }
    qint64 orderCount() const { return m_orderCount; }
    double revenue() const { return m_revenue; }

    friend bool operator==(const OrderTrend &, const OrderTrend &) = default;

private:
    QDateTime m_date;
    qint64 m_orderCount = 0;
    double m_revenue = 0.0;
};

Q_DECLARE_METATYPE(OrderTrend)
