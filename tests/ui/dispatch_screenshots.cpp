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

#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VeloraPlugin)

int main(int argc, char *argv[])
{
    return screenshots::run(argc, argv, [](const QDir &out) {
        screenshots::DemoConsole demo;
        if (!demo.start())
            return false;
        // A first wait long enough to be seen, then quick failures until the console counts as
        // offline, then a long wait shown as such.
        RealtimeClient::Timing timing;
        timing.heartbeatMs = 1000;
        timing.reconnectMs = {8000, 50, 50, 50, 60000};
        RealtimeClient::of(*demo.console.root()->client()).setTiming(timing);
        FeedStatus *feed = demo.console.root()->service<FeedStatus>();

        auto view = screenshots::showShellWithSnacks(QSize(1280, 900));
        if (!view)
            return false;
        screenshots::Shots shots(*view, out);
        auto *orders = shots.open<OrdersDashboardScreenState>(HomeScreenState::ordersIndex(),
                                                              QStringLiteral("ordersState"));
        if (!orders)
            return false;
        const auto settled = [&] { return QTest::qWaitFor([&] { return !orders->loading(); }, 30000); };
        // A search runs once the typing has paused: until then the list is the last one.
        const auto search = [&](const QString &text) {
            QSignalSpy loads(orders, &OrdersDashboardScreenState::loadingChanged);
            orders->setSearchText(text);
            return QTest::qWaitFor([&] { return loads.count() > 0 && !orders->loading(); }, 30000);
        };
        bool ok =
            settled() && QTest::qWaitFor([&] { return feed->state() == FeedStatus::State::Live; }, 10000);
        ok &= shots.saveBoth(QStringLiteral("dispatch_live"));

        const quint16 port = demo.server.server().port();
        demo.server.stop();
        ok &= QTest::qWaitFor([&] { return feed->state() == FeedStatus::State::Reconnecting; }, 10000);
        // The countdown under way: it has ticked once since the first wait began.
        const QString firstCount = feed->text();
        ok &= QTest::qWaitFor([&] { return feed->text() != firstCount; }, 3000);
        ok &= shots.save(QStringLiteral("dispatch_reconnecting_1280.png"));
        ok &= QTest::qWaitFor([&] { return feed->state() == FeedStatus::State::Offline; }, 20000);
        ok &= shots.saveBoth(QStringLiteral("dispatch_offline"));
        ok &= demo.server.restart(port);
        ok &= QTest::qWaitFor([&] { return feed->state() == FeedStatus::State::Live; }, 70000);

        QObject *menu = shots.find(QStringLiteral("titleMenu"));
        QMetaObject::invokeMethod(menu, "open");
        ok &= shots.save(QStringLiteral("dispatch_menu_1280.png"));
        QMetaObject::invokeMethod(menu, "close");

        ok &= settled();
        const QString customer =
            orders->orders()->count() > 0
                ? orders->orders()->orderAt(orders->orders()->count() - 1).cardCustomerName()
                : QString();
        ok &= search(customer.section(QLatin1Char(' '), 0, 0).toLower());
        ok &= shots.saveBoth(QStringLiteral("dispatch_search_name"));
        ok &= search(orders->orders()->count() > 0 ? orders->orders()->orderAt(0).shortNumber() : QString());
        ok &= shots.save(QStringLiteral("dispatch_search_number_1280.png"));
        ok &= search(QStringLiteral("zzyzx"));
        ok &= shots.save(QStringLiteral("dispatch_search_none_1280.png"));
        return ok;
    });
}
