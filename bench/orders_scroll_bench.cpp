// Scrolling the orders list: the orders section in the home shell, showing the newest 50 orders of
// the demo market (velora-server's binary, its own process), scrolled from top to bottom and back
// at a steady 1,500 px/s, against a plain ListView of 50 rows of the same height (a rectangle and
// three texts each) in the same window and run.
//
// Each frame moves the list by the time since the last one; with the basic render loop and no
// swap interval the window draws as fast as it can, so the interval between frames is the cost of
// a frame. Figures: median, 95th and 99th
// percentile and worst interval, and the share of frames over 16.7 ms (a 60 Hz budget).
// Run under Xvfb: xvfb-run -a -s "-screen 0 1600x1200x24" orders_scroll_bench [seconds, default 10]

#include "app/home_screen_state.h"
#include "bench_support.h"
#include "orders/orders_dashboard_screen.h"
#include "orders/orders_list_model.h"
#include "ui/signed_in_console.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QQuickItem>
#include <QQuickView>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(VeloraPlugin)

namespace {

const QString kEmail = QStringLiteral("scroll@velora.test");
const QString kPassword = QStringLiteral("scroll bench password");
constexpr double kSpeed = 1500; // px/s

struct FrameFigures {
    int frames = 0;
    double median = 0, p95 = 0, p99 = 0, worst = 0, overBudget = 0;
};

// Scrolls `list` down and up for `seconds`, one step per frame; the intervals between frames.
FrameFigures scroll(QQuickWindow *window, QQuickItem *list, double seconds)
{
    const double top = list->property("originY").toDouble() - list->property("topMargin").toDouble();
    const double bottom = list->property("originY").toDouble() + list->property("contentHeight").toDouble() +
                          list->property("bottomMargin").toDouble() - list->height();
    QList<double> intervals;
    QElapsedTimer clock;
    double direction = 1, y = top, last = -1;
    // With a render thread, frameSwapped comes from it; the steps then run on this thread, queued
    // to `steps`, whose end drops any step still queued when the time is up.
    QObject steps;
    QObject::connect(window, &QQuickWindow::frameSwapped, &steps, [&] {
        const double now = double(clock.nsecsElapsed()) / 1e6;
        if (last >= 0)
            intervals << now - last;
        const double dt = last >= 0 ? (now - last) / 1000 : 0;
        last = now;
        y += direction * kSpeed * dt;
        if (y >= bottom || y <= top) {
            y = std::clamp(y, top, bottom);
            direction = -direction;
        }
        list->setProperty("contentY", y);
        window->update();
    });
    clock.start();
    window->update();
    QTest::qWait(int(seconds * 1000));
    QObject::disconnect(window, nullptr, &steps, nullptr);

    FrameFigures figures;
    std::sort(intervals.begin(), intervals.end());
    if (intervals.isEmpty())
        return figures;
    const auto at = [&](double q) {
        return intervals.at(std::min(qsizetype(q * intervals.size()), intervals.size() - 1));
    };
    figures.frames = int(intervals.size());
    figures.median = at(0.5);
    figures.p95 = at(0.95);
    figures.p99 = at(0.99);
    figures.worst = intervals.last();
    figures.overBudget =
        100.0 *
        double(std::count_if(intervals.begin(), intervals.end(), [](double ms) { return ms > 16.7; })) /
        double(intervals.size());
    return figures;
}

void report(const char *name, const FrameFigures &f)
{
    std::printf("%-12s %6d frames  median %6.2f ms  p95 %6.2f ms  p99 %6.2f ms  worst %6.2f ms  over 16.7 ms "
                "%5.1f %%\n",
                name, f.frames, f.median, f.p95, f.p99, f.worst, f.overBudget);
    std::fflush(stdout);
}

// A list of the same size and length as the orders list, without the cards' content.
const char *const kBaselineQml = R"(
import QtQuick
ListView {
    model: 50
    clip: true
    spacing: 12
    delegate: Rectangle {
        required property int index
        width: ListView.view.width - 32
        x: 16
        height: 160
        radius: 12
        border.color: "#e0e0e0"
        Column {
            x: 16; y: 16; spacing: 8
            Text { text: "Pedido #" + (1000000 + index); font.pixelSize: 16; font.bold: true }
            Text { text: "Cliente " + index; font.pixelSize: 14 }
            Text { text: "$ " + (index * 3.5).toFixed(2); font.pixelSize: 18; font.bold: true }
        }
    }
}
)";

} // namespace

int main(int argc, char *argv[])
{
    // Frames as fast as they can be drawn, not paced by the display or a render thread: the
    // interval between frames is then the cost of one.
    if (qEnvironmentVariableIsEmpty("QSG_RENDER_LOOP"))
        qputenv("QSG_RENDER_LOOP", "basic");
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setSwapInterval(0);
    QSurfaceFormat::setDefaultFormat(format);
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? std::max(1.0, QString::fromLatin1(argv[1]).toDouble()) : 10;

    QTemporaryDir dir;
    bench::ServerProcess server;
    if (!server.start(dir.path(),
                      {QStringLiteral("--seed"), QStringLiteral("demo"), QStringLiteral("--admin-email"),
                       kEmail, QStringLiteral("--admin-password"), kPassword}))
        return 1;
    SignedInConsole console;
    if (!console.start(server.baseUrl(), server.anonKey(), kEmail, kPassword)) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }

    const auto shown = SignedInConsole::showView(QSize(1280, 900));
    if (!shown)
        return 1;
    QQuickView &view = *shown;
    auto *home = view.rootObject()->findChild<HomeScreenState *>();
    if (!home)
        return 1;
    home->select(2);
    OrdersDashboardScreenState *orders = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            orders =
                view.rootObject()->findChild<OrdersDashboardScreenState *>(QStringLiteral("ordersState"));
            return orders && !orders->loading() && orders->orders()->count() == 50;
        },
        30000);
    auto *list = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("ordersList"));
    if (!orders || !list || orders->orders()->count() != 50) {
        std::fprintf(stderr, "the orders list did not load 50 orders\n");
        return 1;
    }
    QTest::qWait(500);
    std::printf("orders list: 50 cards, content %.0f px, view %.0f px, %.0f px/s for %.0f s\n",
                list->property("contentHeight").toDouble(), list->height(), kSpeed, seconds);
    report("orders list", scroll(&view, list, seconds));

    QFile qml(dir.filePath(QStringLiteral("Baseline.qml")));
    if (!qml.open(QIODevice::WriteOnly))
        return 1;
    qml.write(kBaselineQml);
    qml.close();
    view.hide();
    const auto baseline = SignedInConsole::showView(QSize(1280, 900), QUrl::fromLocalFile(qml.fileName()));
    if (!baseline)
        return 1;
    QTest::qWait(500);
    report("plain list", scroll(baseline.get(), baseline->rootObject(), seconds));
    return 0;
}
