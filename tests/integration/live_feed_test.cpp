#include "app/feed_status.h"
#include "common/palette.h"
#include "integration/orders_fixture.h"
#include "storage/table_store.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

// The console across an outage of velora-server: the title bar's feed state moves from live to
// reconnecting to offline and back, and the orders section re-reads its rows on its own once the
// feed is back, so an order written while the server was away shows up, also when the section
// was opened during the outage. Channels the server refuses are not live, and say why.
class LiveFeedTest : public QObject {
    Q_OBJECT

private slots:
    void outageUnderTheOrdersSection();
    void aListOpenedWhileDownReadsWhenBack();
    void refusedJoinsAreNotLive();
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

// A section opened while the server is away reads nothing; once the feed is back it reads again
// on its own, though its first read failed.
void LiveFeedTest::aListOpenedWhileDownReadsWhenBack()
{
    OrdersFixture console;
    QVERIFY(console.start());
    RealtimeClient::Timing timing;
    timing.reconnectMs = {50, 100, 150};
    console.feed().setTiming(timing);
    FeedStatus *status = console.app()->service<FeedStatus>();

    // The feed has been live (the badge follows it), and then the server goes.
    auto first = console.openScreen();
    QTRY_VERIFY_WITH_TIMEOUT(first->ordersLiveTable().feedState() == RealtimeChannel::State::Joined, 10000);
    first.reset();
    const quint16 port = console.server().server().port();
    console.server().stop();
    QVERIFY(insertWhileDown(console.server(),
                            OrdersFixture::order("while-down", "pending", "2024-05-02T10:00:00+00:00")));

    auto screen = console.openScreen();
    QCOMPARE(screen->orders()->count(), 0);
    QVERIFY(console.snacks->waitFor(1));
    QVERIFY(console.snacks->texts().first().startsWith(QStringLiteral("Error: ")));

    QVERIFY(console.server().restart(port));
    QTRY_VERIFY_WITH_TIMEOUT(status->state() == FeedStatus::State::Live, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(screen->orders()->count(), 1, 10000);
    QCOMPARE(screen->orders()->orderAt(0).id(), QStringLiteral("while-down"));
}

// The server shuts the channels of a session it no longer knows and refuses their joins: the
// title bar says nothing is live, one message says why, and the joins are tried again on the
// back-off schedule, not in a loop.
void LiveFeedTest::refusedJoinsAreNotLive()
{
    OrdersFixture console;
    QVERIFY(console.start());
    RealtimeClient::Timing timing;
    timing.reconnectMs = {50, 400};
    console.feed().setTiming(timing);
    FeedStatus *status = console.app()->service<FeedStatus>();
    auto screen = console.openScreen();
    QTRY_VERIFY_WITH_TIMEOUT(screen->ordersLiveTable().feedState() == RealtimeChannel::State::Joined, 10000);
    QTRY_COMPARE(status->state(), FeedStatus::State::Live);
    console.snacks->clear();

    QList<QElapsedTimer> joins;
    RealtimeChannel *orders = console.feed().channel(QStringLiteral("public:orders_velora"));
    connect(orders, &RealtimeChannel::stateChanged, this, [&](RealtimeChannel::State state) {
        if (state == RealtimeChannel::State::Joining) {
            joins.append(QElapsedTimer());
            joins.last().start();
        }
    });
    const QString userId = console.client()->currentUser()->id;
    QVERIFY(vserver::AccountStore(*console.server().server().context().db).revokeSessions(userId).ok());
    console.server().server().context().changes.publishAccountChange(userId);

    QTRY_COMPARE(status->state(), FeedStatus::State::Refused);
    QCOMPARE(status->text(), QStringLiteral("Sin cambios en vivo"));
    QVERIFY(!status->refusal().isEmpty());
    QCOMPARE(screen->ordersLiveTable().feedState(), RealtimeChannel::State::Refused);
    QTRY_COMPARE(console.snacks->texts().size(), 1);
    QCOMPARE(console.snacks->texts().first(),
             QStringLiteral("Error: el servidor rechazó los cambios en vivo: ") + status->refusal());
    QCOMPARE(console.snacks->messages().first().background, Palette::red());

    // Tried again, each refusal waiting its turn; the spell stays one message.
    QTRY_VERIFY_WITH_TIMEOUT(joins.size() >= 3, 5000);
    QTest::qWait(0);
    for (qsizetype i = 2; i < joins.size(); ++i)
        QVERIFY2(joins.at(i - 1).elapsed() - joins.at(i).elapsed() >= 350, qPrintable(QString::number(i)));
    QCOMPARE(status->state(), FeedStatus::State::Refused);
    QCOMPARE(console.snacks->texts().size(), 1);
}

QTEST_GUILESS_MAIN(LiveFeedTest)
#include "live_feed_test.moc"
