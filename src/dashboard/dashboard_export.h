#pragma once

#include "common/csv_table.h"
#include "dashboard/daily_figures.h"
#include "dashboard/dashboard_stats.h"
#include "dashboard/order_trend.h"

#include <QIODevice>
#include <QList>
#include <QString>

struct DashboardPeriod;

// The dashboard's figures of a period taken away: a CSV of its days, and a one-page PDF report
// with the four figures and both charts drawn as the screen draws them.
namespace dashboard_export {

// One row per calendar day of the period, oldest first, days without orders too (with zeros),
// then a row "Total" with the period's figures: "Fecha" (ISO 8601, 2027-01-03), "Pedidos",
// "Ingresos", the four state counts and "Valor Promedio", amounts with a dot and two decimals.
CsvTable csv(const DashboardStats &stats, const QList<DailyFigures> &days, const DashboardPeriod &period);

// "Últimos 30 días, del 04/12/2026 al 03/01/2027", on the local clock.
QString periodText(const DashboardPeriod &period);
// "03/01/2027 14:22 (UTC-05:00)": when a report was made, on the local clock with its offset.
QString madeAtText(qint64 instantMicros);
// A file name to offer in the save dialog: "ventas_30_dias_2027-01-03.csv".
QString suggestedFileName(const DashboardPeriod &period, const QString &suffix);

// Writes the report as one A4 page; false when the device could not take it.
bool writeReport(QIODevice &device, const DashboardStats &stats, const QList<OrderTrend> &trend,
                 const DashboardPeriod &period, qint64 madeAtMicros);

} // namespace dashboard_export
