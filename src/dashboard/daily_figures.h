#pragma once

#include <QDate>
#include <QtGlobal>

// The orders of one calendar day of a period, as the exports list them: a trend point with the
// day's four state counts.
struct DailyFigures {
    QDate date;
    qint64 orders = 0;
    double revenue = 0.0;
    qint64 pending = 0;
    qint64 processing = 0;
    qint64 delivered = 0;
    qint64 cancelled = 0;

    friend bool operator==(const DailyFigures &, const DailyFigures &) = default;
};
