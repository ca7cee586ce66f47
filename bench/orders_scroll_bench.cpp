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
#include "list_scroll.h"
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
                list->property("contentHeight").toDouble(), list->height(), bench::kScrollSpeed, seconds);
    bench::report("orders list", bench::scroll(&view, list, seconds));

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
    bench::report("plain list", bench::scroll(baseline.get(), baseline->rootObject(), seconds));
    return 0;
}
