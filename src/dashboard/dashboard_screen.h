#pragma once

#include "dashboard/dashboard_stats.h"
#include "dashboard/order_trend.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickWindow>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <utility>

class DashboardService;

// What one figure card shows.
struct StatCardContent {
    QString title;
    QString value;
    QString icon; // a glyph of the "Material Icons" font
    QColor color;
};

// What one section of the order-status doughnut shows.
struct StatusSliceContent {
    QString label;
    qint64 value = 0;
    QColor color;
};

// The state of the "Dashboard" section: the chosen period, which of its three views shows, and
// everything the views draw, taken from the shared DashboardService and redrawn on each of its
// notifications. The section computes no figure itself; it only chooses the period and asks.
class DashboardScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(View view READ view NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QStringList periodLabels READ periodLabels CONSTANT)
    Q_PROPERTY(int selectedPeriod READ selectedPeriod NOTIFY changed)
    Q_PROPERTY(int selectedPeriodIndex READ selectedPeriodIndex NOTIFY changed)
    Q_PROPERTY(bool hasStats READ hasStats NOTIFY changed)
    // Lists of {title, value, icon, color} and {label, value, color}.
    Q_PROPERTY(QVariantList statCards READ statCards NOTIFY changed)
    Q_PROPERTY(QVariantList statusSlices READ statusSlices NOTIFY changed)
    Q_PROPERTY(bool hasTrend READ hasTrend NOTIFY changed)
    // The width of the whole window decides the grid, whatever the navigation beside it takes.
    Q_PROPERTY(qreal windowWidth READ windowWidth WRITE setWindowWidth NOTIFY layoutChanged)
    Q_PROPERTY(int gridColumns READ gridColumns NOTIFY layoutChanged)
    Q_PROPERTY(qreal cardAspectRatio READ cardAspectRatio NOTIFY layoutChanged)
    // The window the section is drawn in: its first frame starts the first load.
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)

public:
    enum class View { Loading, Error, Page };
    Q_ENUM(View)

    static constexpr int defaultPeriod = 30;
    static constexpr qreal wideLayoutAbove = 800;

    explicit DashboardScreenState(QObject *parent = nullptr);

    View view() const;
    QString errorText() const;
    static QStringList periodLabels();
    static QList<int> periods();
    int selectedPeriod() const { return m_period; }
    int selectedPeriodIndex() const;
    bool hasStats() const;
    QVariantList statCards() const;
    QVariantList statusSlices() const;
    bool hasTrend() const;

    qreal windowWidth() const { return m_windowWidth; }
    void setWindowWidth(qreal width);
    int gridColumns() const { return columnsFor(m_windowWidth); }
    qreal cardAspectRatio() const { return aspectRatioFor(gridColumns()); }

    QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);

    // The period drop-down: every choice loads, the one already selected too.
    Q_INVOKABLE void choosePeriod(int index);
    // "Reintentar" and pulling the page down: the selected period again.
    Q_INVOKABLE void reload() { loadDashboard(); }
    // Fills the trend chart: the smooth curve and the dots on it, the day labels below and the
    // value range. `maxLabels` is how many day labels fit below the chart, `plotWidth` how wide
    // the curve is drawn.
    Q_INVOKABLE void drawTrend(QObject *line, QObject *dots, QObject *dayAxis, QObject *valueAxis,
                               int maxLabels, qreal plotWidth) const;

    // Starts a load of the selected period without waiting for it. A failure is left to the
    // diagnostic log: the error view shows it already.
    void loadDashboard();

    // 4 columns in a window wider than 800, else 2; cards 1.5 or 1.2 times as wide as high.
    static int columnsFor(qreal windowWidth);
    static qreal aspectRatioFor(int columns);
    static QList<StatCardContent> statCardsFor(const DashboardStats &stats);
    static QList<StatusSliceContent> statusSlicesFor(const DashboardStats &stats);
    // The text under the bottom axis at position v: "{day}/{month}" of point trunc(v), or empty
    // where there is no such point.
    static QString dayLabel(const QList<OrderTrend> &trend, double position);
    // Where the day labels go: whole positions from 0, evenly spaced, at most maxLabels of them.
    static QList<int> dayLabelPositions(qsizetype points, int maxLabels);
    // The value axis's range before rounding to nice numbers: the points with some room, and
    // from no lower than zero when no point is below it.
    static std::pair<double, double> valueRangeFor(const QList<OrderTrend> &trend);
    // How many pieces of the drawn curve lie between two neighbouring points.
    static int curveStepsFor(qsizetype points, qreal plotWidth);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();
    void layoutChanged();
    void windowChanged();

private:
    void startOnFirstFrame();

    QPointer<DashboardService> m_service;
    QPointer<QQuickWindow> m_window;
    int m_period = defaultPeriod;
    qreal m_windowWidth = 0;
    bool m_completed = false;
    bool m_firstLoadStarted = false;
};
