// The change-feed client against a scripted Phoenix socket: the join as sent, routing by binding
// id, frames that are not JSON, stale closes, a heartbeat never answered, the reconnect schedule,
// the token push, refused joins, and leaving everything.

#include "backend/realtime_client.h"
#include "backend/session_store.h"
#include "backend/supabase_client.h"
#include "support/fake_server.h"

#include <QJsonArray>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <QWebSocket>
#include <memory>

namespace {

// Runs a real realtime client against an in-process fake server and checks what each side saw.
// Every test builds its own Harness, subscribes a channel, waits until it is joined, then makes
// the server misbehave or pushes frames by hand. Results are read back from the frames and closes
// the server recorded, from signal spies and from the list of delivered changes. Sending and
// receiving go through the event loop, so a test first polls for an effect and only then compares
// details. Most tests take their timings from one set of short delays and override single values
// where a scenario depends on them.
const PostgresChangesFilter ordersFilter{
    QStringLiteral("*"), QStringLiteral("public"), QStringLiteral("orders_velora"), {}};

// Gives the wire form of a filter. Tests compare it with the binding in the join and also feed it
// to FakeServer::bindingId, so both uses must see the same keys. An empty filter leaves the key
// out altogether: the join test compares whole objects, and an extra empty "filter" would make
// them differ.
QJsonObject bindingJson(const PostgresChangesFilter &f)
{
    QJsonObject b{{"event", f.event}, {"schema", f.schema}, {"table", f.table}};
    if (!f.filter.isEmpty())
        b.insert("filter", f.filter);
    return b;
}

// Builds a server-pushed change. The caller's data is copied first and then stamped, so type,
// schema, table and timestamp here win over the same keys passed in. The table is orders_velora
// for every frame, whichever binding ids it carries.
QJsonObject changeFrame(const QString &topic, const QString &type, const QJsonArray &ids,
                        const QJsonObject &data = {})
{
    QJsonObject d = data;
    d.insert("type", type);
    d.insert("schema", "public");
    d.insert("table", "orders_velora");
    d.insert("commit_timestamp", "2024-03-05T10:00:01.234Z");
    // The ref is null because this is a push from the server, not the answer to a numbered
    // request.
    return {{"topic", topic},
            {"event", "postgres_changes"},
            {"ref", QJsonValue::Null},
            {"payload", QJsonObject{{"ids", ids}, {"data", d}}}};
}

// Members are destroyed in reverse order, so the feed goes before the client it was built from,
// and the client before the server it talks to. Keep that order when adding members.
struct Harness {
    FakeServer server;
    std::unique_ptr<SupabaseClient> client;
    std::unique_ptr<RealtimeClient> feed;
    QObject listenerContext;
    QList<PostgresChange> changes;

    // Setup order matters: the server must listen before its URL is handed to the client, and the
    // session is loaded before the feed is made. A failed listen ends the process, since a QVERIFY
    // in a constructor would by default just return and let the test run on.
    explicit Harness(RealtimeClient::Timing timing = fastTiming())
    {
        if (!server.listen())
            qFatal("fake server cannot listen");
        // The memory store starts out with a saved session, which is where the "user-token"
        // expected in the join payload comes from.
        client = std::make_unique<SupabaseClient>(
            server.realtimeBaseUrl(), QStringLiteral("anon-key"),
            std::make_unique<MemorySessionStore>(FakeServer::sessionReply(QStringLiteral("user-token"))));
        client->initialize();
        feed = std::make_unique<RealtimeClient>(*client);
        feed->setTiming(timing);
    }

    // The three reconnect steps differ so that a recorded delay tells which step of the schedule
    // was used. The heartbeat is long by comparison, which keeps it out of tests that are not
    // about it.
    static RealtimeClient::Timing fastTiming()
    {
        RealtimeClient::Timing t;
        t.heartbeatMs = 5000;
        t.reconnectMs = {50, 100, 150};
        t.leaveTimeoutMs = 300;
        t.subscribeGraceMs = 300;
        return t;
    }

    // The listener is added before subscribe() because its binding travels inside the join frame.
    // The name changes only the topic; the filter stays on orders_velora. The lambda captures
    // this, so a Harness must stay where it was built.
    RealtimeChannel *subscribeOrders(const QString &name = QStringLiteral("public:orders_velora"))
    {
        RealtimeChannel *channel = feed->channel(name);
        channel->onPostgresChanges(ordersFilter, &listenerContext,
                                   [this](const PostgresChange &change) { changes.append(change); });
        channel->subscribe();
        return channel;
    }

    // Spins the event loop until the state is Joined, and returns at once if it already is. After
    // a fault, wait for a sign of the new join first, or a state left over from the old join may
    // satisfy it.
    bool joined(RealtimeChannel *channel)
    {
        return QTest::qWaitFor([&] { return channel->state() == RealtimeChannel::State::Joined; }, 5000);
    }
};

} // namespace

// Qt Test calls each private slot as a test, except that a slot ending in _data supplies the rows
// for the test it is named after.
class RealtimeClientFaultsTest : public QObject {
    Q_OBJECT
private slots:
    void joinsWithBindingsKeyAndToken();
    void routesEventsByBindingId();
    void ignoresFramesThatAreNotJson();
    void staleCloseIgnoredCurrentCloseRejoins();
    void missedHeartbeatReconnectsAndRejoins();
    void reconnectScheduleRepeatsItsLastStep();
    void pushesRefreshedTokenToJoinedChannels();
    void refusedJoinWaitsItsTurnOrANewToken();
    void removeAllChannelsLeavesThenCloses_data();
    void removeAllChannelsLeavesThenCloses();
};

void RealtimeClientFaultsTest::joinsWithBindingsKeyAndToken()
{
    Harness h;
    // The spy is attached before subscribing so that the change to Connecting is caught as well as
    // the one to Live.
    QSignalSpy states(h.feed.get(), &RealtimeClient::connectionStateChanged);
    RealtimeChannel *channel = h.subscribeOrders();
    QVERIFY(h.joined(channel));

    const QUrlQuery query(h.server.lastSocketUrl());
    QCOMPARE(h.server.lastSocketUrl().path(), QStringLiteral("/realtime/v1/websocket"));
    QCOMPARE(query.queryItemValue("apikey"), QStringLiteral("anon-key"));
    QCOMPARE(query.queryItemValue("vsn"), QStringLiteral("1.0.0"));

    const auto joins = h.server.framesWithEvent("phx_join");
    QCOMPARE(joins.size(), 1);
    const QJsonObject join = joins.first();
    QCOMPARE(join.value("topic").toString(), QStringLiteral("realtime:public:orders_velora"));
    // A join uses its own ref as join_ref. Later tests keep this value to recognise which join a
    // close, a token push or a leave belongs to.
    QCOMPARE(join.value("ref"), join.value("join_ref"));
    const QJsonObject payload = join.value("payload").toObject();
    QCOMPARE(payload.value("access_token").toString(), QStringLiteral("user-token"));
    QCOMPARE(payload.value("config").toObject().value("postgres_changes").toArray(),
             QJsonArray{bindingJson(ordersFilter)});

    QCOMPARE(states.size(), 2);
    QCOMPARE(states[0][0].value<RealtimeClient::ConnectionState>(),
             RealtimeClient::ConnectionState::Connecting);
    QCOMPARE(states[1][0].value<RealtimeClient::ConnectionState>(), RealtimeClient::ConnectionState::Live);
    QVERIFY(h.changes.isEmpty()); // the first join is no rejoin
}

void RealtimeClientFaultsTest::routesEventsByBindingId()
{
    Harness h;
    const PostgresChangesFilter inserts{"INSERT", "public", "orders_velora", {}};
    const PostgresChangesFilter messengers{"UPDATE", "public", "messengers", "active=eq.true"};
    QStringList calls;
    RealtimeChannel *channel = h.feed->channel("mixed");
    channel->onPostgresChanges(inserts, &h.listenerContext,
                               [&](const PostgresChange &c) { calls << "inserts:" + c.type; });
    channel->onPostgresChanges(messengers, &h.listenerContext,
                               [&](const PostgresChange &c) { calls << "messengers:" + c.type; });
    channel->subscribe();
    QVERIFY(h.joined(channel));

    // The id is computed from the binding's JSON, so the test can address a listener without
    // reading the join reply.
    const qint64 insertsId = FakeServer::bindingId(bindingJson(inserts));
    const qint64 messengersId = FakeServer::bindingId(bindingJson(messengers));
    // The data in this frame names orders_velora, yet the messengers listener is expected to get
    // it: the id decides the receiver, not the table name.
    h.server.sendToSockets(changeFrame("realtime:mixed", "UPDATE", {messengersId}));
    h.server.sendToSockets(
        changeFrame("realtime:mixed", "INSERT", {insertsId}, {{"record", QJsonObject{{"id", 7}}}}));
    // An event type the binding did not ask for is not delivered, even with its id.
    h.server.sendToSockets(changeFrame("realtime:mixed", "DELETE", {insertsId}));
    // An event for a topic nobody joined.
    h.server.sendToSockets(changeFrame("realtime:other", "INSERT", {insertsId}));
    // Frames arrive in order: once this last one is delivered, every earlier one has been judged.
    h.server.sendToSockets(changeFrame("realtime:mixed", "INSERT", {insertsId}));
    // Five frames go out and three are delivered. The DELETE and the frame for the other topic
    // would show up as extra entries or in the wrong place in the list.
    QTRY_COMPARE(calls.size(), 3);
    QCOMPARE(calls, (QStringList{"messengers:UPDATE", "inserts:INSERT", "inserts:INSERT"}));
}

void RealtimeClientFaultsTest::ignoresFramesThatAreNotJson()
{
    Harness h;
    RealtimeChannel *channel = h.subscribeOrders();
    QVERIFY(h.joined(channel));
    const qint64 id = FakeServer::bindingId(bindingJson(ordersFilter));

    h.server.sendToSockets(QByteArray("this is not json"));
    // This one is valid JSON but an array, not the object a frame has to be. The next is an object
    // cut off in the middle.
    h.server.sendToSockets(QByteArray("[1,2,3]"));
    h.server.sendToSockets(QByteArray("{\"topic\":"));
    // A DELETE carries only the old key and no record.
    h.server.sendToSockets(changeFrame("realtime:public:orders_velora", "DELETE", {id},
                                       {{"old_record", QJsonObject{{"id", 42}}}}));
    QTRY_COMPARE(h.changes.size(), 1);
    QCOMPARE(h.changes[0].type, QStringLiteral("DELETE"));
    QCOMPARE(h.changes[0].oldRecord.value("id").toInt(), 42);
    QVERIFY(h.changes[0].record.isEmpty());
    // Still Live on the first and only connection: the bad frames were skipped without dropping
    // the socket.
    QCOMPARE(h.feed->connectionState(), RealtimeClient::ConnectionState::Live);
    QCOMPARE(h.server.socketConnections(), 1);
}

void RealtimeClientFaultsTest::staleCloseIgnoredCurrentCloseRejoins()
{
    Harness h;
    RealtimeChannel *channel = h.subscribeOrders();
    QVERIFY(h.joined(channel));
    const QString joinRef = h.server.framesWithEvent("phx_join").first().value("join_ref").toString();
    const QString topic = channel->topic();

    // The ref "9999" does not match the current join, so both closing events count as leftovers of
    // an earlier one.
    for (const char *event : {"phx_close", "phx_error"}) {
        h.server.sendToSockets(
            QJsonObject{{"topic", topic}, {"event", event}, {"ref", "9999"}, {"payload", QJsonObject{}}});
    }
    // Frames arrive in order: once an event after them is delivered, the closes have been judged.
    const qsizetype changesBefore = h.changes.size();
    h.server.sendToSockets(changeFrame(topic, "INSERT", {FakeServer::bindingId(bindingJson(ordersFilter))}));
    QTRY_COMPARE(h.changes.size(), changesBefore + 1);
    QCOMPARE(channel->state(), RealtimeChannel::State::Joined);
    QCOMPARE(h.server.framesWithEvent("phx_join").size(), 1);

    // The same event with the current join_ref is a real close, and the channel has to join again.
    h.server.sendToSockets(
        QJsonObject{{"topic", topic}, {"event", "phx_close"}, {"ref", joinRef}, {"payload", QJsonObject{}}});
    // Waiting for the second join frame comes first, because the channel may still be Joined from
    // before the close was read and joined() would then pass too early.
    QTRY_COMPARE(h.server.framesWithEvent("phx_join").size(), 2);
    QVERIFY(h.joined(channel));
    QVERIFY(h.server.framesWithEvent("phx_join").last().value("join_ref").toString() != joinRef);
    // After the rejoin the listener hears once that changes may have been missed.
    QTRY_COMPARE(h.changes.size(), changesBefore + 2);
    QVERIFY(h.changes.last().afterRejoin());
}

void RealtimeClientFaultsTest::missedHeartbeatReconnectsAndRejoins()
{
    RealtimeClient::Timing timing = Harness::fastTiming();
    // With 150 ms the first heartbeat goes out at about 150 ms and the client gives up at about
    // 300 ms, when the second is due.
    timing.heartbeatMs = 150;
    Harness h(timing);
    h.server.answerHeartbeats = false;
    QSignalSpy states(h.feed.get(), &RealtimeClient::connectionStateChanged);
    RealtimeChannel *channel = h.subscribeOrders();
    QVERIFY(h.joined(channel));

    // One heartbeat goes out; when the next is due the first is still unanswered.
    QTRY_COMPARE(h.server.socketConnections(), 2);
    // The reason and code are those the server received, which shows that the client closed the
    // socket itself. Code 1000 is a normal closure in the WebSocket protocol.
    QCOMPARE(h.server.lastCloseReason(), QStringLiteral("heartbeat timeout"));
    QCOMPARE(h.server.lastCloseCode(), 1000);
    QTRY_COMPARE(h.server.framesWithEvent("phx_join").size(), 2);
    // Answering resumes here, or the new connection would run into the same timeout.
    h.server.answerHeartbeats = true;
    QVERIFY(h.joined(channel));
    QTRY_COMPARE(h.changes.size(), 1);
    QVERIFY(h.changes[0].afterRejoin());
    QVERIFY(states.contains({QVariant::fromValue(RealtimeClient::ConnectionState::Reconnecting)}));
    QCOMPARE(h.feed->connectionState(), RealtimeClient::ConnectionState::Live);
}

void RealtimeClientFaultsTest::reconnectScheduleRepeatsItsLastStep()
{
    Harness h;
    QSignalSpy delays(h.feed.get(), &RealtimeClient::reconnectScheduled);
    RealtimeChannel *channel = h.subscribeOrders();
    QVERIFY(h.joined(channel));

    // The listener stops before the sockets are cut. The other way round, the first retry could
    // connect and the schedule would not advance.
    h.server.stopSocketListener();
    h.server.abortSockets();
    QTRY_VERIFY(delays.size() >= 5);
    QList<int> seen;
    for (const auto &args : delays)
        seen << args[0].toInt();
    // Retries one to three use 50, 100 and 150; from the fourth on the last entry is reused.
    // Retries keep coming, so only the first five are compared.
    QCOMPARE(seen.mid(0, 5), (QList<int>{50, 100, 150, 150, 150}));
    QCOMPARE(h.feed->connectionState(), RealtimeClient::ConnectionState::Reconnecting);

    // A server that takes the socket and drops it at the join is no recovery: the schedule
    // stays at its last step instead of starting over at every open.
    h.server.dropSocketAtJoin = true;
    QVERIFY(h.server.restartSocketListener());
    // One join is from the start of the test, so three means that at least two reopened sockets
    // were dropped at the join.
    QTRY_VERIFY(h.server.framesWithEvent("phx_join").size() >= 3);
    // Clearing discards the delays collected so far, leaving only those scheduled after the drops.
    delays.clear();
    QTRY_VERIFY(delays.size() >= 2);
    for (const auto &args : delays)
        QCOMPARE(args[0].toInt(), 150);

    // Once a channel is joined again, the schedule starts over.
    h.server.dropSocketAtJoin = false;
    QVERIFY(h.joined(channel));
    delays.clear();
    h.server.abortSockets();
    // The listener is still up this time, so one retry may be enough to reconnect; only the first
    // delay is checked.
    QTRY_VERIFY(delays.size() >= 1);
    QCOMPARE(delays[0][0].toInt(), 50);
}

void RealtimeClientFaultsTest::pushesRefreshedTokenToJoinedChannels()
{
    Harness h;
    RealtimeChannel *channel = h.subscribeOrders();
    QVERIFY(h.joined(channel));
    const QString joinRef = h.server.framesWithEvent("phx_join").first().value("join_ref").toString();

    // Emitting the client's signal directly plays the part of a token refresh, without a round
    // trip to the server.
    emit h.client->accessTokenChanged(QStringLiteral("user-token-2"));
    QTRY_COMPARE(h.server.framesWithEvent("access_token").size(), 1);
    const QJsonObject push = h.server.framesWithEvent("access_token").first();
    QCOMPARE(push.value("topic").toString(), channel->topic());
    // The push carries the join_ref of the running join, and the single join frame seen earlier
    // supplies the value.
    QCOMPARE(push.value("join_ref").toString(), joinRef);
    QCOMPARE(push.value("payload").toObject().value("access_token").toString(),
             QStringLiteral("user-token-2"));
}

// A refused join says why and is tried again on the schedule; a new access token may be
// taken, so it goes at once. Changes may have gone by meanwhile: once joined, the listener
// hears so.
void RealtimeClientFaultsTest::refusedJoinWaitsItsTurnOrANewToken()
{
    RealtimeClient::Timing timing = Harness::fastTiming();
    // The first retry comes after 50 ms and gives the second join. The next would wait a minute,
    // far beyond the 5 second waits here, so a third join can only be due to the new token.
    timing.reconnectMs = {50, 60000};
    Harness h(timing);
    h.server.refuseJoins = QStringLiteral("InvalidJWTToken: Session not found");
    QSignalSpy changed(h.feed.get(), &RealtimeClient::channelsChanged);
    RealtimeChannel *channel = h.subscribeOrders();
    QTRY_COMPARE(h.server.framesWithEvent("phx_join").size(), 2);
    QTRY_COMPARE(channel->state(), RealtimeChannel::State::Refused);
    QCOMPARE(channel->refusal(), QStringLiteral("InvalidJWTToken: Session not found"));
    QCOMPARE(h.feed->channelRefusal(), channel->refusal());
    QVERIFY(!h.feed->channelsJoined());
    QVERIFY(!changed.isEmpty());
    QVERIFY(h.changes.isEmpty());

    // Refusals are switched off before the token is announced, because the client joins at once
    // and would otherwise be refused again.
    h.server.refuseJoins.clear();
    emit h.client->accessTokenChanged(QStringLiteral("user-token-2"));
    QVERIFY(h.joined(channel));
    QCOMPARE(h.server.framesWithEvent("phx_join").size(), 3);
    QVERIFY(channel->refusal().isEmpty());
    QVERIFY(h.feed->channelsJoined());
    // The channel had never been joined, yet the listener gets the rejoin notice: an earlier
    // refusal is enough. A first join that succeeds straight away gives none.
    QTRY_COMPARE(h.changes.size(), 1);
    QVERIFY(h.changes.first().afterRejoin());
}

// The second row depends on leaveTimeoutMs, 300 ms in the harness: the socket has to close even
// though no leave is answered.
void RealtimeClientFaultsTest::removeAllChannelsLeavesThenCloses_data()
{
    QTest::addColumn<bool>("serverAnswersLeaves");
    QTest::newRow("leaves answered") << true;
    QTest::newRow("leaves never answered: short wait") << false;
}

void RealtimeClientFaultsTest::removeAllChannelsLeavesThenCloses()
{
    QFETCH(bool, serverAnswersLeaves);
    Harness h;
    h.server.answerLeaves = serverAnswersLeaves;
    RealtimeChannel *orders = h.subscribeOrders();
    RealtimeChannel *deliveries = h.subscribeOrders(QStringLiteral("public:delivery_orders"));
    QVERIFY(h.joined(orders));
    QVERIFY(h.joined(deliveries));
    // Keyed by topic, so the later check on the leaves does not depend on the order in which the
    // channels join or leave.
    QMap<QString, QString> joinRefs;
    for (const QJsonObject &join : h.server.framesWithEvent("phx_join"))
        joinRefs.insert(join.value("topic").toString(), join.value("join_ref").toString());
    // The guarded pointer turns null when the socket object is deleted, which lets the test wait
    // for the deletion itself. It has to be taken while the connection is open.
    const QPointer<QWebSocket> socket = h.feed->findChild<QWebSocket *>();
    QVERIFY(socket);
    QSignalSpy reconnects(h.feed.get(), &RealtimeClient::reconnectScheduled);

    h.feed->removeAllChannels();
    QVERIFY(h.feed->channels().isEmpty());
    // Events for the removed channels are dropped from now on.
    const qint64 id = FakeServer::bindingId(bindingJson(ordersFilter));
    // Sent after the removal; the check for empty changes at the end shows that the listener never
    // received it.
    h.server.sendToSockets(changeFrame("realtime:public:orders_velora", "INSERT", {id}));

    QTRY_COMPARE(h.server.openSockets(), 0);
    QCOMPARE(h.server.lastCloseCode(), 1000);
    const auto leaves = h.server.framesWithEvent("phx_leave");
    QCOMPARE(leaves.size(), 2);
    for (const QJsonObject &leave : leaves)
        QCOMPARE(leave.value("join_ref").toString(), joinRefs.value(leave.value("topic").toString()));
    QCOMPARE(h.feed->connectionState(), RealtimeClient::ConnectionState::Disconnected);

    // The socket is closed and gone: whatever its going away sets off has happened.
    QTRY_VERIFY(!socket);
    QCOMPARE(reconnects.size(), 0);
    QCOMPARE(h.feed->connectionState(), RealtimeClient::ConnectionState::Disconnected);
    QCOMPARE(h.server.socketConnections(), 1); // no reconnect after a close of our own
    QVERIFY(h.changes.isEmpty());
}

// Runs without a GUI application, on a core event loop, which is enough for sockets and timers.
// The moc include that follows is needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(RealtimeClientFaultsTest)
#include "realtime_client_faults_test.moc"
