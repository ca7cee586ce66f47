#include "app/feed_status.h"
#include "integration/orders_fixture.h"
#include "storage/table_store.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

// The console across an outage of velora-server: the title bar's feed state moves from live to
// reconnecting to offline and back, and the orders section re-reads its rows on its own once the
// feed is back, so an order written while the server was away shows up.
class LiveFeedTest : public QObject {
    Q_OBJECT

private slots:
    void outageUnderTheOrdersSection();
};

namespace {

// Writes straight into the server's database while no server runs, as another program would.
bool insertWhileDown(TestServer &server, const QJsonObject &row)
{
    vserver::ServerContext context;
    QString error;
    context.db = vserver::Database::open(QDir(server.dataDir()).filePath(QStringLiteral("velora.sqlite3")),
                                         server.databaseUrl(), &error);
    if (!context.db) {
        qWarning("cannot open the database: %s", qPrintable(error));
        return false;
    }
    return vserver::TableStore(context).insert(QStringLiteral("orders_velora"), {row}).ok();
}

} // namespace

void LiveFeedTest::outageUnderTheOrdersSection()
{
    OrdersFixture console;
    QVERIFY(console.start());
    RealtimeClient::Timing timing;
    timing.heartbeatMs = 1000;
    timing.reconnectMs = {50, 100, 150};
    console.feed().setTiming(timing);

    FeedStatus *status = console.app()->service<FeedStatus>();
    QList<FeedStatus::State> states;
    connect(status, &FeedStatus::changed, this, [&] { states.append(status->state()); });

    QVERIFY(console.insert(QStringLiteral("orders_velora"),
                           {OrdersFixture::order("before-outage", "pending", "2024-05-01T10:00:00+00:00")}));
    auto screen = console.openScreen();
    QTRY_VERIFY_WITH_TIMEOUT(screen->ordersLiveTable().feedState() == RealtimeChannel::State::Joined, 10000);
    QCOMPARE(status->state(), FeedStatus::State::Live);
    QCOMPARE(status->text(), QStringLiteral("En vivo"));
    QCOMPARE(screen->orders()->count(), 1);

    const quint16 port = console.server().server().port();
    states.clear();
    console.server().stop();
    QTRY_VERIFY_WITH_TIMEOUT(status->state() == FeedStatus::State::Offline, 10000);
    QVERIFY(status->offlineSince().isValid());
    QCOMPARE(status->text(),
             QStringLiteral("Sin conexión desde ") + status->offlineSince().toString("HH:mm"));
    QCOMPARE(states.first(), FeedStatus::State::Reconnecting);

    QVERIFY(insertWhileDown(console.server(),
                            OrdersFixture::order("while-down", "pending", "2024-05-02T10:00:00+00:00")));
    QVERIFY(console.server().restart(port));

    QTRY_VERIFY_WITH_TIMEOUT(status->state() == FeedStatus::State::Live, 10000);
    QCOMPARE(states,
             (QList{FeedStatus::State::Reconnecting, FeedStatus::State::Offline, FeedStatus::State::Live}));
    QVERIFY(!status->offlineSince().isValid());
    QTRY_COMPARE_WITH_TIMEOUT(screen->orders()->count(), 2, 10000);
    QCOMPARE(screen->orders()->orderAt(0).id(), QStringLiteral("while-down"));
}

QTEST_GUILESS_MAIN(LiveFeedTest)
#include "live_feed_test.moc"
