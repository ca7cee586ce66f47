#pragma once

#include "common/first_frame_start.h"
#include "common/result.h"
#include "common/section_state.h"
#include "dashboard/dashboard_stats.h"
#include "dashboard/order_trend.h"
#include "dashboard/point_table_model.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <algorithm>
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
// everything the views draw, taken from the DashboardService its context shares and redrawn on
// each of its notifications. The section computes no figure itself; it only chooses the period
// and asks. Until it has its context it shows the loading view.
class DashboardScreenState : public SectionState {
    Q_OBJECT
    QML_ELEMENT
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
    // The trend chart as data its series and axes bind to. The view says how wide the plot is
    // drawn; how smooth the curve is and how many day labels fit follow from that.
    Q_PROPERTY(qreal trendPlotWidth READ trendPlotWidth WRITE setTrendPlotWidth NOTIFY trendLayoutChanged)
    // The smooth curve and the dots on it, as (x, y) rows: x the day's place, y its revenue.
    Q_PROPERTY(QAbstractItemModel *trendCurve READ trendCurve CONSTANT)
    Q_PROPERTY(QAbstractItemModel *trendDots READ trendDots CONSTANT)
    // A list of {label, position}: the day labels under the plot, left to right.
    Q_PROPERTY(QVariantList trendDayLabels READ trendDayLabels NOTIFY trendLayoutChanged)
    Q_PROPERTY(qreal trendDayMin READ trendDayMin NOTIFY trendChanged)
    Q_PROPERTY(qreal trendDayMax READ trendDayMax NOTIFY trendChanged)
    Q_PROPERTY(qreal trendValueMin READ trendValueMin NOTIFY trendChanged)
    Q_PROPERTY(qreal trendValueMax READ trendValueMax NOTIFY trendChanged)
    Q_PROPERTY(int trendValueTicks READ trendValueTicks NOTIFY trendChanged)
    // The width of the whole window decides the grid, whatever the navigation beside it takes.
    Q_PROPERTY(qreal windowWidth READ windowWidth WRITE setWindowWidth NOTIFY layoutChanged)
    Q_PROPERTY(int gridColumns READ gridColumns NOTIFY layoutChanged)
    Q_PROPERTY(qreal cardAspectRatio READ cardAspectRatio NOTIFY layoutChanged)
    // The window the section is drawn in: its first frame starts the first load.
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    // Whether the figures shown can be taken away (as CSV or PDF): the page shows a period's.
    Q_PROPERTY(bool canExport READ canExport NOTIFY changed)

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

    qreal trendPlotWidth() const { return m_plotWidth; }
    void setTrendPlotWidth(qreal width);
    QAbstractItemModel *trendCurve() { return &m_curve; }
    QAbstractItemModel *trendDots() { return &m_dots; }
    QVariantList trendDayLabels() const;
    qreal trendDayMin() const { return -0.5; }
    // Half a step of room at both ends, so the first and last dots are drawn whole.
    qreal trendDayMax() const { return std::max<qreal>(0.5, qreal(m_dots.points().size()) - 0.5); }
    qreal trendValueMin() const { return m_valueAxis.min; }
    qreal trendValueMax() const { return m_valueAxis.max; }
    int trendValueTicks() const { return m_valueAxis.ticks; }

    qreal windowWidth() const { return m_windowWidth; }
    void setWindowWidth(qreal width);
    int gridColumns() const { return columnsFor(m_windowWidth); }
    qreal cardAspectRatio() const { return aspectRatioFor(gridColumns()); }

    QQuickWindow *window() const { return m_firstFrame.window(); }
    void setWindow(QQuickWindow *window);

    // The period drop-down: every choice loads, the one already selected too.
    Q_INVOKABLE void choosePeriod(int index);
    // "Reintentar" and pulling the page down: the selected period again.
    Q_INVOKABLE void reload() { loadDashboard(); }
    void refresh() override { loadDashboard(); }
    // Until the service has its figures (or a failure) for the period chosen last.
    bool loading() const override;

    // Starts a load of the selected period without waiting for it. A failure is left to the
    // diagnostic log: the error view shows it already.
    void loadDashboard();

    bool canExport() const { return view() == View::Page && hasStats(); }
    // Where the save dialog offers to put the figures shown: "ventas_30_dias_2027-01-03.csv" in
    // the documents folder.
    Q_INVOKABLE QUrl suggestedFile(const QString &suffix) const;
    // Write the figures shown where the user chose, and say how it went: the period's days as
    // CSV, or the one-page report as PDF.
    Q_INVOKABLE void exportCsv(const QUrl &file);
    Q_INVOKABLE void exportPdf(const QUrl &file);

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
    // How many day labels fit under a plot this wide: one every 56 pixels, never fewer than two.
    static int dayLabelsFitting(qreal plotWidth);
    // The labels under the plot and where they go. A label is shown once: a trend longer than a
    // year repeats a day, and the axis tells its labels apart by their text.
    static QList<std::pair<QString, int>> dayLabelsFor(const QList<OrderTrend> &trend, int maxLabels);

    // A value axis rounded outward to numbers a reader takes in at a glance, with the ticks that
    // divide it evenly.
    struct ValueAxisRange {
        qreal min = 0;
        qreal max = 1;
        int ticks = 5;
    };
    static ValueAxisRange niceValueRange(double low, double high);

    // Opening: the first load, once the window has drawn the section. Until then a new visit
    // shows the service as the last load left it.
    void open() override;

signals:
    void changed();
    void layoutChanged();
    void windowChanged();
    void trendChanged();
    // The parts of the trend that follow the plot's width (the curve's density, the day labels
    // that fit): apart from the axes' ranges, so that the width the axes' labels leave does not
    // set the axes again.
    void trendLayoutChanged();

protected:
    void useContext(SectionContext &context) override;

private:
    void updateTrend();
    void reportExport(const QString &path, const Result<void> &written);
    const QList<OrderTrend> &trends() const;
    void layOutTrend();

    QPointer<DashboardService> m_service;
    int m_period = defaultPeriod;
    qreal m_windowWidth = 0;
    FirstFrameStart m_firstFrame{this, [this] { loadDashboard(); }};
    qreal m_plotWidth = 0;
    PointTableModel m_curve;
    PointTableModel m_dots;
    QList<std::pair<QString, int>> m_dayLabels;
    ValueAxisRange m_valueAxis;
};
