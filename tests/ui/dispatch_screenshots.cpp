// Screenshots of what a dispatcher relies on, in the home shell at 1280 and 700 wide, against
// velora-server with the demo market: the title bar's feed state live (with the rail's count of
// pending orders), reconnecting with its countdown and offline since the loss while the server is
// down, and live again once it is back; the title bar's menu; the orders search by name and by
// number. Run under a real X server (scripts/screenshots does, with Xvfb).
// Usage: dispatch_screenshots OUTPUT_DIR

#include "app/feed_status.h"
#include "app/home_screen_state.h"
#include "backend/realtime_client.h"
#include "orders/orders_dashboard_screen.h"
#include "ui/section_screenshots.h"

#include <QApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQuickTest/quicktest.h>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VeloraPlugin)

namespace {

bool saveBoth(QQuickView &view, const QDir &out, const QString &stem)
{
    bool ok = screenshots::save(view, out.filePath(stem + QStringLiteral("_1280.png")));
    view.resize(700, 1000);
    QQuickTest::qWaitForPolish(&view);
    ok &= screenshots::save(view, out.filePath(stem + QStringLiteral("_700.png")));
    view.resize(1280, 900);
    QQuickTest::qWaitForPolish(&view);
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const auto out = screenshots::outputDir(argc, argv);
    if (!out)
        return 2;
    screenshots::DemoConsole demo;
    if (!demo.start())
        return 1;
    // A first wait long enough to be seen, then quick failures until the console counts as
    // offline, then a long wait shown as such.
    RealtimeClient::Timing timing;
    timing.heartbeatMs = 1000;
    timing.reconnectMs = {8000, 50, 50, 50, 60000};
    RealtimeClient::of(*demo.console.root()->client()).setTiming(timing);
    FeedStatus *feed = demo.console.root()->service<FeedStatus>();

    auto view = screenshots::showShellWithSnacks(QSize(1280, 900));
    if (!view)
        return 1;
    auto *home = view->rootObject()->findChild<HomeScreenState *>();
    home->select(HomeScreenState::ordersIndex());
    OrdersDashboardScreenState *orders = nullptr;
    const auto settled = [&] {
        return QTest::qWaitFor(
            [&] {
                orders = view->rootObject()->findChild<OrdersDashboardScreenState *>(
                    QStringLiteral("ordersState"));
                return orders && !orders->loading();
            },
            30000);
    };
    bool ok = settled() && QTest::qWaitFor([&] { return feed->state() == FeedStatus::State::Live; }, 10000);
    ok &= saveBoth(*view, *out, QStringLiteral("dispatch_live"));

    const quint16 port = demo.server.server().port();
    demo.server.stop();
    ok &= QTest::qWaitFor([&] { return feed->state() == FeedStatus::State::Reconnecting; }, 10000);
    ok &= screenshots::save(*view, out->filePath(QStringLiteral("dispatch_reconnecting_1280.png")), 1200);
    ok &= QTest::qWaitFor([&] { return feed->state() == FeedStatus::State::Offline; }, 20000);
    ok &= saveBoth(*view, *out, QStringLiteral("dispatch_offline"));
    ok &= demo.server.restart(port);
    ok &= QTest::qWaitFor([&] { return feed->state() == FeedStatus::State::Live; }, 70000);

    QObject *menu = view->rootObject()->findChild<QObject *>(QStringLiteral("titleMenu"));
    QMetaObject::invokeMethod(menu, "open");
    ok &= screenshots::save(*view, out->filePath(QStringLiteral("dispatch_menu_1280.png")));
    QMetaObject::invokeMethod(menu, "close");

    ok &= settled();
    const QString customer = orders->orders()->count() > 0
                                 ? orders->orders()->orderAt(orders->orders()->count() - 1).cardCustomerName()
                                 : QString();
    orders->setSearchText(customer.section(QLatin1Char(' '), 0, 0).toLower());
    QTest::qWait(OrdersDashboardScreenState::searchDelayMs + 100);
    ok &= settled();
    ok &= saveBoth(*view, *out, QStringLiteral("dispatch_search_name"));
    const QString number =
        orders->orders()->count() > 0 ? orders->orders()->orderAt(0).shortNumber() : QString();
    orders->setSearchText(number);
    QTest::qWait(OrdersDashboardScreenState::searchDelayMs + 100);
    ok &= settled();
    ok &= screenshots::save(*view, out->filePath(QStringLiteral("dispatch_search_number_1280.png")));
    orders->setSearchText(QStringLiteral("zzyzx"));
    QTest::qWait(OrdersDashboardScreenState::searchDelayMs + 100);
    ok &= settled();
    ok &= screenshots::save(*view, out->filePath(QStringLiteral("dispatch_search_none_1280.png")));
    return ok ? 0 : 1;
}
