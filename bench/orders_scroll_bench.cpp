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
#include "bench_arguments.h"
#include "demo_market_console.h"
#include "list_scroll.h"
#include "orders/orders_dashboard_screen.h"
#include "orders/orders_list_model.h"
#include "unpaced_frames.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(VeloraPlugin)

namespace {

const QString kEmail = QStringLiteral("scroll@velora.test");
const QString kPassword = QStringLiteral("scroll bench password");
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
    bench::drawUnpaced();
    QApplication app(argc, argv);
    const double seconds = bench::secondsArgument(argc, argv, 1, 10);

    bench::DemoMarketConsole demo;
    if (!demo.start(kEmail, kPassword))
        return 1;

    const auto shown = SignedInConsole::showSection(QSize(1280, 900), HomeScreenState::ordersIndex());
    if (!shown)
        return 1;
    QQuickView &view = *shown;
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
                list->property("contentHeight").toDouble(), list->height(), bench::kScrollSpeed, seconds);
    bench::report("orders list", bench::scroll(&view, list, seconds));

    QFile qml(QDir(demo.dataDir()).filePath(QStringLiteral("Baseline.qml")));
    if (!qml.open(QIODevice::WriteOnly))
        return 1;
    qml.write(kBaselineQml);
    qml.close();
    view.hide();
    const auto baseline = SignedInConsole::showView(QSize(1280, 900), QUrl::fromLocalFile(qml.fileName()));
    if (!baseline)
        return 1;
    QTest::qWait(500);
    bench::report("plain list", bench::scroll(baseline.get(), baseline->rootObject(), seconds));
    return 0;
}
