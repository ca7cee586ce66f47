// The change feed against velora-server: inserts, updates and deletes reach the listener; a
// server restarted under a live feed is reconnected, the channel rejoined and the listener told
// once; a token refreshed while subscribed is pushed and accepted.

#include "backend/postgrest_client.h"
#include "backend/realtime_client.h"
#include "backend/session_store.h"
#include "backend/supabase_client.h"
#include "integration/auth_test_support.h"
#include "support/token_claims.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {

const QString email = QStringLiteral("feeds@velora.test");
const QString password = QStringLiteral("clave-feeds-1");

} // namespace

class RealtimeClientTest : public QObject {
    Q_OBJECT

    TestServer m_server;
    std::unique_ptr<SupabaseClient> m_client;
    // Built over *m_client and declared after it: members are destroyed in reverse order, so the
    // feed goes before the client it refers to.
    std::unique_ptr<RealtimeClient> m_feed;
    QObject m_listener;
    // Filled from initTestCase on and not cleared between tests, so waits match a row by id and
    // rejoin counts add up over the whole run.
    QList<PostgresChange> m_changes;
    int m_orderNumber = 0;

    // Turns one asynchronous table operation into a blocking call. The PostgrestClient ends with
    // the lambda, so op has to start its request there and hand done on to it.
    Result<void>
    write(const std::function<void(PostgrestClient &, QObject *, std::function<void(Result<void>)>)> &op)
    {
        return authtest::await<void>([&](QObject *context, std::function<void(Result<void>)> done) {
            PostgrestClient tables(*m_client);
            op(tables, context, std::move(done));
        });
    }

    // Ids run rt-1, rt-2, rt-3 across the tests, so a change kept from an earlier test cannot
    // match a later row. A failed insert only warns and still returns its id; the caller then sees
    // it as a wait that times out.
    QString insertOrder()
    {
        const QString id = QStringLiteral("rt-%1").arg(++m_orderNumber);
        const Result<void> r = write([&](PostgrestClient &t, QObject *c, auto done) {
            t.insert("orders_velora", QJsonObject{{"id", id}, {"status", "pending"}}, c, std::move(done));
        });
        if (!r.ok())
            qWarning("insert failed: %s", qPrintable(r.error()));
        return id;
    }

    // Searches the whole list each time, so a change that arrived before the call counts too.
    // qWaitFor runs the event loop meanwhile, which lets the feed deliver.
    bool waitForChange(const QString &type, const QString &id)
    {
        return QTest::qWaitFor(
            [&] {
                for (const PostgresChange &c : std::as_const(m_changes)) {
                    // A deleted row has no new record, so its id is read from the old one.
                    const QJsonObject &row = type == QLatin1String("DELETE") ? c.oldRecord : c.record;
                    if (c.type == type && row.value("id").toString() == id)
                        return true;
                }
                return false;
            },
            10000);
    }

    int rejoinNotices() const
    {
        int n = 0;
        for (const PostgresChange &c : m_changes)
            n += c.afterRejoin() ? 1 : 0;
        return n;
    }

private slots:
    void initTestCase();
    void receivesInsertUpdateDelete();
    void tokenRefreshedWhileSubscribed();
    void serverRestartedUnderLiveFeed();
    void cleanupTestCase();
};

void RealtimeClientTest::initTestCase()
{
    QVERIFY(m_server.start());
    QVERIFY(authtest::createAccount(m_server, email, password));
    m_client = std::make_unique<SupabaseClient>(QUrl(m_server.baseUrl()), m_server.anonKey(), nullptr);
    QVERIFY(authtest::signIn(*m_client, email, password).ok());

    m_feed = std::make_unique<RealtimeClient>(*m_client);
    RealtimeClient::Timing timing;
    // Short delays, set before the channel subscribes, keep the reconnection well inside the 15 s
    // the restart test allows.
    timing.reconnectMs = {100, 200, 500};
    m_feed->setTiming(timing);
    RealtimeChannel *channel = m_feed->channel("public:orders_velora");
    channel->onPostgresChanges({"*", "public", "orders_velora", {}}, &m_listener,
                               [this](const PostgresChange &change) { m_changes.append(change); });
    channel->subscribe();
    // The tests write rows right away, so the channel has to be joined before the first of them
    // runs.
    QTRY_COMPARE_WITH_TIMEOUT(channel->state(), RealtimeChannel::State::Joined, 10000);
}

void RealtimeClientTest::receivesInsertUpdateDelete()
{
    const QString id = insertOrder();
    QVERIFY(waitForChange("INSERT", id));

    QVERIFY(write([&](PostgrestClient &t, QObject *c, auto done) {
                t.update("orders_velora", id, QJsonObject{{"status", "processing"}}, c, std::move(done));
            }).ok());
    QVERIFY(waitForChange("UPDATE", id));
    // Each write here waits for its change before the next one starts, so the last entry is the
    // update just seen.
    QCOMPARE(m_changes.last().record.value("status").toString(), QStringLiteral("processing"));

    QVERIFY(write([&](PostgrestClient &t, QObject *c, auto done) {
                t.remove("orders_velora", id, c, std::move(done));
            }).ok());
    QVERIFY(waitForChange("DELETE", id));
    QCOMPARE(rejoinNotices(), 0);
}

void RealtimeClientTest::tokenRefreshedWhileSubscribed()
{
    const QString before = m_client->accessToken();
    // Tokens are stamped to the second: a refresh within the same second could repeat the token.
    const qint64 issuedAt = tokenClaims(before).value("iat").toInteger();
    // A missing claim reads as 0 and would let the wait below pass at once.
    QVERIFY(issuedAt > 0);
    QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentSecsSinceEpoch() > issuedAt, 5000);
    QSignalSpy pushed(m_client.get(), &SupabaseClient::accessTokenChanged);
    QVERIFY(authtest::refresh(*m_client).ok());
    // The spy was made after sign-in, so the one signal it holds belongs to this refresh.
    QCOMPARE(pushed.size(), 1);
    QVERIFY(m_client->accessToken() != before);

    // The server re-checks the pushed token; a refused one would close the channel and force a
    // rejoin. Changes keep flowing on the same join instead.
    const QString id = insertOrder();
    QVERIFY(waitForChange("INSERT", id));
    // The count is cumulative: zero holds because the restart test is declared, and so run, after
    // this one.
    QCOMPARE(rejoinNotices(), 0);
    QCOMPARE(m_feed->channels().first()->state(), RealtimeChannel::State::Joined);
}

void RealtimeClientTest::serverRestartedUnderLiveFeed()
{
    RealtimeChannel *channel = m_feed->channels().first();
    QList<RealtimeClient::ConnectionState> states;
    // Declared after states, so it is destroyed first and takes the connection with it before the
    // list the lambda writes to is gone.
    QObject watching;
    connect(m_feed.get(), &RealtimeClient::connectionStateChanged, &watching,
            [&](RealtimeClient::ConnectionState s) { states << s; });

    // The same port again, because the client keeps the base URL it was given in initTestCase.
    QVERIFY(m_server.restart(m_server.server().port()));
    QTRY_COMPARE_WITH_TIMEOUT(rejoinNotices(), 1, 15000);
    QCOMPARE(channel->state(), RealtimeChannel::State::Joined);
    // Reconnecting has passed by now, so it is looked up among the recorded states, not read from
    // the feed.
    QVERIFY(states.contains(RealtimeClient::ConnectionState::Reconnecting));
    QCOMPARE(m_feed->connectionState(), RealtimeClient::ConnectionState::Live);

    const QString id = insertOrder();
    QVERIFY(waitForChange("INSERT", id));
    // Still one after a further change: the notice belongs to the rejoin, not to each later
    // delivery.
    QCOMPARE(rejoinNotices(), 1);
}

void RealtimeClientTest::cleanupTestCase()
{
    // Removing the last channel is what lets the connection close; no separate disconnect is
    // called.
    m_feed->removeAllChannels();
    QTRY_COMPARE(m_feed->connectionState(), RealtimeClient::ConnectionState::Disconnected);
}

QTEST_GUILESS_MAIN(RealtimeClientTest)
#include "realtime_client_test.moc"
