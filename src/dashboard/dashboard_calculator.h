#pragma once

#include "backend/postgrest_client.h"
#include "common/result.h"
#include "dashboard/dashboard_stats.h"
#include "dashboard/order_trend.h"

#include <QList>
#include <QString>
#include <QtGlobal>

// The arithmetic of the sales dashboard over the raw order rows of a period, apart from any
// network, so it can be checked against fixed rows. Only "status", "total" and "created_at" are
// read; a row whose "total" is no number, or whose "created_at" is no ISO 8601 text, is a failure
// rather than a guess, since a figure built on it would be wrong without anybody noticing.
class DashboardCalculator {
public:
    static constexpr qint64 microsPerDay = 86'400'000'000;

    // The first instant of a period of `days` days that ends now: an exact duration, so a change
    // of daylight-saving time inside the period moves neither end.
    static qint64 periodStart(qint64 nowMicros, int days) { return nowMicros - qint64(days) * microsPerDay; }
    // That instant as the backend is asked with it: the local wall clock and its offset.
    static QString periodStartText(qint64 nowMicros, int days);

    // Counts, sums and averages the rows in the order given.
    static Result<DashboardStats> computeStats(const JsonRows &orders);
    // One point per calendar day with orders, oldest first. A time with a zone or offset falls on
    // its UTC day; one without falls on the day it names.
    static Result<QList<OrderTrend>> buildTrend(const JsonRows &orders);
};
