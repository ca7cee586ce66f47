#pragma once

#include <QMetaType>
#include <QtGlobal>

// The sales figures of one period. Made whole once every order of the period has been counted,
// and never changed afterwards: a later load makes a new one.
class DashboardStats {
    Q_GADGET
    Q_PROPERTY(qint64 totalOrders READ totalOrders CONSTANT)
    Q_PROPERTY(double totalRevenue READ totalRevenue CONSTANT)
    Q_PROPERTY(qint64 pendingOrders READ pendingOrders CONSTANT)
    Q_PROPERTY(qint64 processingOrders READ processingOrders CONSTANT)
    Q_PROPERTY(qint64 deliveredOrders READ deliveredOrders CONSTANT)
    Q_PROPERTY(qint64 cancelledOrders READ cancelledOrders CONSTANT)
    Q_PROPERTY(double averageOrderValue READ averageOrderValue CONSTANT)

public:
    DashboardStats() = default;
    DashboardStats(qint64 totalOrders, double totalRevenue, qint64 pendingOrders, qint64 processingOrders,
                   qint64 deliveredOrders, qint64 cancelledOrders, double averageOrderValue)
        : m_totalOrders(totalOrders)
        , m_totalRevenue(totalRevenue)
        , m_pendingOrders(pendingOrders)
        , m_processingOrders(processingOrders)
        , m_deliveredOrders(deliveredOrders)
        , m_cancelledOrders(cancelledOrders)
        , m_averageOrderValue(averageOrderValue)
    {
    }

    // Every order of the period, whatever its status.
    qint64 totalOrders() const { return m_totalOrders; }
    // Cancelled orders included.
    double totalRevenue() const { return m_totalRevenue; }
    // The four counts match the status exactly ("Pending" is none of them), so they need not
    // add up to totalOrders.
    qint64 pendingOrders() const { return m_pendingOrders; }
    qint64 processingOrders() const { return m_processingOrders; }
    qint64 deliveredOrders() const { return m_deliveredOrders; }
    qint64 cancelledOrders() const { return m_cancelledOrders; }
    // Not rounded; 0 without orders.
    double averageOrderValue() const { return m_averageOrderValue; }

    friend bool operator==(const DashboardStats &, const DashboardStats &) = default;

private:
    qint64 m_totalOrders = 0;
    double m_totalRevenue = 0.0;
    qint64 m_pendingOrders = 0;
    qint64 m_processingOrders = 0;
    qint64 m_deliveredOrders = 0;
    qint64 m_cancelledOrders = 0;
    double m_averageOrderValue = 0.0;
};

Q_DECLARE_METATYPE(DashboardStats)
