// Which changes reach which channels: bindings, filters, rights, bursts, and (on PostgreSQL)
// writes made by other programs.

#include "realtime_test_client.h"
#include "rest_test_client.h"
#include "storage/table_store.h"

#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// A frame without the key yields an empty string, so a wrong or missing event fails the comparison
// that uses it instead of stopping the test early.
QString eventOf(const QJsonObject &frame)
{
    return frame.value(QLatin1String("event")).toString();
}
// A missing or non-object payload comes back as an empty object, so lookups chained on it give
// undefined values and the comparison after them fails.
QJsonObject payloadOf(const QJsonObject &frame)
{
    return frame.value(QLatin1String("payload")).toObject();
}

// Builds a change by hand, for cases that publish straight to the bus and need no stored row. The
// old record holds just the row's id, whatever the type: for {"id": "d1", "status": "asignado"} it
// is {"id": "d1"}.
vserver::RowChange change(const QString &table, const QString &type, const QJsonObject &row)
{
    vserver::RowChange c;
    c.table = table;
    c.type = type;
    // A DELETE keeps an empty record, so the other columns of the given row are lost here. The
    // filter cases for deleted rows depend on that.
    if (type != QLatin1String("DELETE"))
        c.record = row;
    c.oldRecord = QJsonObject{{QStringLiteral("id"), row.value(QLatin1String("id"))}};
    return c;
}

} // namespace

// Each case, and each row of a data-driven case, runs against a server of its own, so no
// subscription or published change carries over to the next. Cases about matching publish on the
// change bus directly; cases about the wire format, restart and bursts write real rows, so that
// change capture is exercised as well.
class RealtimeDeliveryTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each case and before each data row. If the server does not start,
    // the failed check here keeps the case itself from running.
    void init()
    {
        m_server = std::make_unique<TestServer>();
        QVERIFY(m_server->start());
    }
    // The clients are locals of the cases, so they are already gone when the server is destroyed
    // here.
    void cleanup() { m_server.reset(); }

    // One join with two bindings, and a second client with a third: each change goes to the
    // bindings it matches, with their ids, and nowhere else.
    void eachBindingGetsOnlyItsChanges()
    {
        RealtimeTestClient client;
        RealtimeTestClient other;
        QVERIFY(client.open(*m_server));
        QVERIFY(other.open(*m_server));
        const QString token = RealtimeTestClient::userToken(*m_server);
        // The returned ids stand in the order of the bindings: ids[0] belongs to the INSERT
        // binding on orders_velora, ids[1] to the binding for all events on delivery_orders. The
        // checks below rely on these positions.
        const QJsonArray ids = client.joinSubscribed(
            QStringLiteral("realtime:mixed"),
            {RealtimeTestClient::binding(QStringLiteral("INSERT"), QStringLiteral("orders_velora")),
             RealtimeTestClient::binding(QStringLiteral("*"), QStringLiteral("delivery_orders"))},
            token);
        QCOMPARE(ids.size(), 2);
        // The event is in lower case here while the published type is UPDATE, so this client gets
        // its change only if the event's case is ignored.
        const QJsonArray otherIds = other.joinSubscribed(
            QStringLiteral("realtime:public:orders_velora"),
            {RealtimeTestClient::binding(QStringLiteral("update"), QStringLiteral("orders_velora"))}, token);
        QCOMPARE(otherIds.size(), 1);

        // The four changes split up like this: o1's INSERT matches ids[0], o1's UPDATE matches
        // just the other client, d1's DELETE matches ids[1], and k1's table has no binding at all.
        vserver::ChangeBus &bus = m_server->server().context().changes;
        bus.publish(change("orders_velora", "INSERT", {{"id", "o1"}}));
        bus.publish(change("orders_velora", "UPDATE", {{"id", "o1"}}));
        bus.publish(change("delivery_orders", "DELETE", {{"id", "d1"}}));
        bus.publish(change("knowledge_base_velora", "INSERT", {{"id", "k1"}}));

        // The exact count matters as much as the contents: a third frame would mean that the
        // UPDATE or the knowledge_base_velora change leaked to this client.
        const QList<QJsonObject> mine = client.drain();
        QCOMPARE(mine.size(), 2);
        QCOMPARE(mine.at(0).value("topic").toString(), QStringLiteral("realtime:mixed"));
        QCOMPARE(payloadOf(mine.at(0)).value("ids").toArray(), QJsonArray({ids.at(0)}));
        QCOMPARE(payloadOf(mine.at(0)).value("data")["type"].toString(), QStringLiteral("INSERT"));
        // Both bindings share one topic, so the ids in the payload are what tells the client which
        // of its bindings a change belongs to.
        QCOMPARE(payloadOf(mine.at(1)).value("ids").toArray(), QJsonArray({ids.at(1)}));
        QCOMPARE(payloadOf(mine.at(1)).value("data")["type"].toString(), QStringLiteral("DELETE"));

        // This client is on the same table as the first one's INSERT binding, yet must not see
        // that INSERT.
        const QList<QJsonObject> theirs = other.drain();
        QCOMPARE(theirs.size(), 1);
        QCOMPARE(payloadOf(theirs.at(0)).value("ids").toArray(), otherIds);
        QCOMPARE(payloadOf(theirs.at(0)).value("data")["type"].toString(), QStringLiteral("UPDATE"));
    }

    void bindingEvent_data()
    {
        // The event is passed to the binding exactly as written, and the second column lists the
        // types expected back, in the order in which the case publishes them.
        QTest::addColumn<QString>("event");
        QTest::addColumn<QStringList>("delivered");
        QTest::newRow("*") << "*" << QStringList{"INSERT", "UPDATE", "DELETE"};
        QTest::newRow("insert, lower case") << "insert" << QStringList{"INSERT"};
        QTest::newRow("UPDATE") << "UPDATE" << QStringList{"UPDATE"};
        QTest::newRow("Delete") << "Delete" << QStringList{"DELETE"};
        QTest::newRow("unknown means every kind") << "TRUNCATE" << QStringList{"INSERT", "UPDATE", "DELETE"};
    }

    void bindingEvent()
    {
        QFETCH(QString, event);
        QFETCH(QStringList, delivered);
        RealtimeTestClient client;
        QVERIFY(client.open(*m_server));
        client.joinSubscribed(QStringLiteral("realtime:t"),
                              {RealtimeTestClient::binding(event, "orders_velora")},
                              RealtimeTestClient::userToken(*m_server));
        // One change of each kind goes out in a fixed order. The list comparison at the end is
        // ordered too, so it also fails if changes arrive in another order than they were
        // published.
        for (const char *type : {"INSERT", "UPDATE", "DELETE"})
            m_server->server().context().changes.publish(change("orders_velora", type, {{"id", "o1"}}));
        QStringList types;
        for (const QJsonObject &frame : client.drain())
            types << payloadOf(frame).value("data")["type"].toString();
        QCOMPARE(types, delivered);
    }

    void filter_data()
    {
        // Each row gives a filter, the type of the change, the full row and whether the change
        // should arrive. The binding takes all events, so the filter alone decides.
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<bool>("delivered");

        // One row with a text, a number, a bool and a null, so that most cases differ in nothing
        // but the filter or the type.
        const QJsonObject assigned{{"id", "d1"},
                                   {"status", "asignado"},
                                   {"estimated_time", 15},
                                   {"paid", true},
                                   {"notes", QJsonValue::Null}};
        QTest::newRow("text equal") << "status=eq.asignado"
                                    << "UPDATE" << assigned << true;
        QTest::newRow("text differs") << "status=eq.entregado"
                                      << "UPDATE" << assigned << false;
        QTest::newRow("text is case-sensitive") << "status=eq.Asignado"
                                                << "INSERT" << assigned << false;
        // The filter is text while the column holds a JSON number: "15" has to match 15 in the
        // row, and the next case checks that "16" does not.
        QTest::newRow("number") << "estimated_time=eq.15"
                                << "INSERT" << assigned << true;
        QTest::newRow("number differs") << "estimated_time=eq.16"
                                        << "INSERT" << assigned << false;
        QTest::newRow("bool") << "paid=eq.true"
                              << "UPDATE" << assigned << true;
        QTest::newRow("bool differs") << "paid=eq.false"
                                      << "UPDATE" << assigned << false;
        // As in SQL, equality with null is never true, so the word null in a filter must not match
        // a column that is null.
        QTest::newRow("null equals nothing") << "notes=eq.null"
                                             << "UPDATE" << assigned << false;
        // The row has no such column. The change is held back, not let through as if there were no
        // filter.
        QTest::newRow("unknown column") << "colour=eq.red"
                                        << "UPDATE" << assigned << false;
        // Only the first dot after the equals sign ends the operator: "eq.a.b" is the operator eq
        // with the value "a.b".
        QTest::newRow("value with a dot") << "status=eq.a.b"
                                          << "UPDATE" << QJsonObject{{"id", "x"}, {"status", "a.b"}} << true;
        // A deleted row is known by its key only.
        QTest::newRow("delete by key") << "id=eq.d1"
                                       << "DELETE" << assigned << true;
        // The same row passes this filter as an UPDATE above. As a DELETE it carries just {"id":
        // "d1"}, so there is no status left to compare and the change is not delivered.
        QTest::newRow("delete by other column") << "status=eq.asignado"
                                                << "DELETE" << assigned << false;
    }

    void filter()
    {
        QFETCH(QString, filter);
        QFETCH(QString, type);
        QFETCH(QJsonObject, row);
        QFETCH(bool, delivered);
        RealtimeTestClient client;
        QVERIFY(client.open(*m_server));
        // The type is never the reason for a missing frame here, since the binding takes all
        // events on the table to which the change is published.
        client.joinSubscribed(QStringLiteral("realtime:f"),
                              {RealtimeTestClient::binding("*", "delivery_orders", filter)},
                              RealtimeTestClient::userToken(*m_server));
        m_server->server().context().changes.publish(change("delivery_orders", type, row));
        QCOMPARE(client.drain().size(), delivered ? 1 : 0);
    }

    void unusableFilterIsReported()
    {
        RealtimeTestClient client;
        QVERIFY(client.open(*m_server));
        // Joined with the plain call, because this case reads the two answers itself and in order:
        // first the reply to the join, then the system message about the binding.
        client.join(QStringLiteral("realtime:f"),
                    {RealtimeTestClient::binding("*", "delivery_orders", "status=neq.x")},
                    RealtimeTestClient::userToken(*m_server));
        // The join as a whole succeeds even though its one binding is unusable; the error comes
        // separately, in the next frame.
        QCOMPARE(payloadOf(client.next()).value("status").toString(), QStringLiteral("ok"));
        const QJsonObject system = client.next();
        QCOMPARE(eventOf(system), QStringLiteral("system"));
        QCOMPARE(payloadOf(system).value("extension").toString(), QStringLiteral("postgres_changes"));
        QCOMPARE(payloadOf(system).value("status").toString(), QStringLiteral("error"));
        QVERIFY(payloadOf(system).value("message").toString().contains(QLatin1String("status=neq.x")));
        // The status "y" would satisfy neq.x, and would also pass if the filter were ignored.
        // Silence therefore shows that the binding delivers nothing, neither filtered nor
        // unfiltered.
        m_server->server().context().changes.publish(
            change("delivery_orders", "UPDATE", {{"id", "d"}, {"status", "y"}}));
        QVERIFY(client.drain().isEmpty());
    }

    // Only signed-in users may read the tables: a channel that acts with the anon key (given,
    // or left out) joins but sees no change.
    void anonChannelGetsNothing_data()
    {
        QTest::addColumn<QString>("token");
        // A marker, replaced by the real key inside the case. Qt Test runs the data function
        // before init(), so there is no server yet to ask for its key.
        QTest::newRow("anon key") << "ANON";
        QTest::newRow("no token") << "";
        QTest::newRow("new-style key") << "sb_publishable_x";
    }

    void anonChannelGetsNothing()
    {
        QFETCH(QString, token);
        if (token == QLatin1String("ANON"))
            token = m_server->anonKey();
        RealtimeTestClient client;
        QVERIFY(client.open(*m_server));
        // The anon channel is given an id for its binding like any other; the lack of rights shows
        // only when a change is published.
        QCOMPARE(client
                     .joinSubscribed(QStringLiteral("realtime:anon"),
                                     {RealtimeTestClient::binding("*", "orders_velora")}, token)
                     .size(),
                 1);
        // The control: same connection, same table, same binding, but a user's token. Its one
        // frame proves that the change was sent out, so the silence of the anon channel comes from
        // its rights and not from a lost change.
        client.joinSubscribed(QStringLiteral("realtime:user"),
                              {RealtimeTestClient::binding("*", "orders_velora")},
                              RealtimeTestClient::userToken(*m_server));
        m_server->server().context().changes.publish(change("orders_velora", "INSERT", {{"id", "o1"}}));
        const QList<QJsonObject> frames = client.drain();
        QCOMPARE(frames.size(), 1);
        QCOMPARE(frames.first().value("topic").toString(), QStringLiteral("realtime:user"));
    }

    // A channel loses the rows when its new token is the anon key's, and regains them with a
    // user's token.
    void rightsFollowTokenUpdates()
    {
        RealtimeTestClient client;
        QVERIFY(client.open(*m_server));
        const QString topic = QStringLiteral("realtime:t");
        client.joinSubscribed(topic, {RealtimeTestClient::binding("*", "orders_velora")},
                              RealtimeTestClient::userToken(*m_server));
        vserver::ChangeBus &bus = m_server->server().context().changes;
        // The token is swapped on the joined channel, without leaving or joining again, so the
        // binding stays in place and only the rights behind it change.
        client.push(topic, QStringLiteral("access_token"), {{"access_token", m_server->anonKey()}},
                    QStringLiteral("1"));
        QVERIFY(client.drain().isEmpty()); // the update is in effect once a later heartbeat is answered
        bus.publish(change("orders_velora", "INSERT", {{"id", "hidden"}}));
        QVERIFY(client.drain().isEmpty());
        // The way back works like the way down: the channel gets a user's token again while its
        // original binding stays. The drain after it makes sure the token is in effect before the
        // next change is published.
        client.push(topic, QStringLiteral("access_token"),
                    {{"access_token", RealtimeTestClient::userToken(*m_server, 100)}}, QStringLiteral("1"));
        QVERIFY(client.drain().isEmpty());
        bus.publish(change("orders_velora", "INSERT", {{"id", "shown"}}));
        // Exactly one frame: the change named "hidden" was dropped while the channel had no
        // rights, not kept back and delivered once they returned. Two frames here would mean it
        // had been replayed.
        QCOMPARE(client.drain().size(), 1);
    }

    // What a write through the server's own store looks like on the wire, once per row change.
    void storeWritesArriveOnceWithTheirShape()
    {
        RealtimeTestClient client;
        QVERIFY(client.open(*m_server));
        const QJsonArray ids = client.joinSubscribed(QStringLiteral("realtime:public:orders_velora"),
                                                     {RealtimeTestClient::binding("*", "orders_velora")},
                                                     RealtimeTestClient::userToken(*m_server));
        // Writing through the store instead of publishing on the bus makes the server's own change
        // capture build the frames, which is what this case checks.
        vserver::TableStore store(m_server->server().context());
        // No status and no created_at are given, so that the record on the wire can be checked for
        // values filled in by the database side.
        const auto inserted =
            store.insert(QStringLiteral("orders_velora"),
                         {QJsonObject{{"id", "o-1"},
                                      {"user_name", "Ana"},
                                      {"total", 12.5},
                                      {"items", QJsonArray{QJsonObject{{"sku", "A1"}, {"qty", 2}}}}}});
        QVERIFY(inserted.ok());
        QVERIFY(store
                    .update(QStringLiteral("orders_velora"),
                            vserver::TableQuery::where({vserver::RowFilter::eq("id", "o-1")}),
                            {{"status", "confirmed"}})
                    .ok());
        QVERIFY(store
                    .remove(QStringLiteral("orders_velora"),
                            vserver::TableQuery::where({vserver::RowFilter::eq("id", "o-1")}))
                    .ok());

        // One frame per write, kept in order of arrival: index 0 is the insert, 1 the update, 2
        // the delete. The checks below rely on these positions.
        QList<QJsonObject> data;
        for (int i = 0; i < 3; ++i) {
            const QJsonObject frame = client.next();
            QCOMPARE(eventOf(frame), QStringLiteral("postgres_changes"));
            // The key has to be there with an explicit null. A missing key would read as
            // undefined, for which isNull() is false.
            QVERIFY(frame.value("ref").isNull());
            QCOMPARE(payloadOf(frame).value("ids").toArray(), ids);
            data << payloadOf(frame).value("data").toObject();
        }
        QVERIFY(client.drain().isEmpty()); // nothing twice

        // QJsonObject lists its keys sorted.
        QCOMPARE(data.at(0).keys(),
                 QStringList({"columns", "commit_timestamp", "errors", "record", "schema", "table", "type"}));
        // An UPDATE carries both the new row and the old key. The INSERT above has no old_record
        // key at all, instead of an empty one.
        QCOMPARE(data.at(1).keys(), QStringList({"columns", "commit_timestamp", "errors", "old_record",
                                                 "record", "schema", "table", "type"}));
        // A DELETE has no record key at all, so a client must take the row's id from old_record.
        QCOMPARE(data.at(2).keys(), QStringList({"columns", "commit_timestamp", "errors", "old_record",
                                                 "schema", "table", "type"}));
        QCOMPARE(data.at(0).value("type").toString(), QStringLiteral("INSERT"));
        QCOMPARE(data.at(1).value("type").toString(), QStringLiteral("UPDATE"));
        QCOMPARE(data.at(2).value("type").toString(), QStringLiteral("DELETE"));
        for (const QJsonObject &d : data) {
            QCOMPARE(d.value("schema").toString(), QStringLiteral("public"));
            QCOMPARE(d.value("table").toString(), QStringLiteral("orders_velora"));
            QVERIFY(d.value("errors").isNull());
            // Anchored at both ends: exactly three digits of a second's fraction and a final Z,
            // without a numeric offset. The created_at column inside the record is written
            // differently, with +00:00.
            QVERIFY2(
                QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$"))
                    .match(d.value("commit_timestamp").toString())
                    .hasMatch(),
                qPrintable(d.value("commit_timestamp").toString()));
        }
        // Only the first column's position is fixed; the others are looked up anywhere in the
        // list. The case does not branch on the database, so these type names are expected on
        // SQLite as well as on PostgreSQL.
        const QJsonArray columns = data.at(0).value("columns").toArray();
        QCOMPARE(columns.first().toObject(), QJsonObject({{"name", "id"}, {"type", "text"}}));
        QVERIFY(columns.contains(QJsonObject{{"name", "items"}, {"type", "jsonb"}}));
        QVERIFY(columns.contains(QJsonObject{{"name", "created_at"}, {"type", "timestamptz"}}));
        QVERIFY(columns.contains(QJsonObject{{"name", "total"}, {"type", "float8"}}));

        const QJsonObject record = data.at(0).value("record").toObject();
        QCOMPARE(record.value("user_name").toString(), QStringLiteral("Ana"));
        QCOMPARE(record.value("total").toDouble(), 12.5);
        QCOMPARE(record.value("status").toString(), QStringLiteral("pending")); // the column default
        QCOMPARE(record.value("items").toArray(), QJsonArray({QJsonObject{{"sku", "A1"}, {"qty", 2}}}));
        // Not part of the insert, so the value was filled in on the way. Timestamps in a record
        // must be in UTC with the offset written out as +00:00.
        QVERIFY2(record.value("created_at").toString().endsWith(QLatin1String("+00:00")),
                 qPrintable(record.value("created_at").toString()));
        QCOMPARE(data.at(1).value("record").toObject().value("status").toString(),
                 QStringLiteral("confirmed"));
        // Just the key, not the row as it was before: the earlier status "pending" is not sent
        // along.
        QCOMPARE(data.at(1).value("old_record").toObject(), QJsonObject({{"id", "o-1"}}));
        QCOMPARE(data.at(2).value("old_record").toObject(), QJsonObject({{"id", "o-1"}}));
    }

    // A second start on the same data finds its change capture in place and still delivers
    // every change once.
    void restartKeepsOneFeed()
    {
        // The restart comes before the client connects, so the subscription is made on the second
        // run of the server.
        QVERIFY(m_server->restart());
        RealtimeTestClient client;
        QVERIFY(client.open(*m_server));
        client.joinSubscribed(QStringLiteral("realtime:public:orders_velora"),
                              {RealtimeTestClient::binding("*", "orders_velora")},
                              RealtimeTestClient::userToken(*m_server));
        vserver::TableStore store(m_server->server().context());
        QVERIFY(store.insert(QStringLiteral("orders_velora"), {QJsonObject{{"id", "after-restart"}}}).ok());
        // If the second start had added another capture next to the first, this one insert would
        // arrive twice: once here and once more in the drain below.
        const QJsonObject frame = client.next();
        QCOMPARE(payloadOf(frame).value("data").toObject().value("record").toObject().value("id").toString(),
                 QStringLiteral("after-restart"));
        QVERIFY(client.drain().isEmpty());
    }

    // 200 REST inserts reach 20 subscribers: each sees every row once and nothing else.
    void burstReachesEverySubscriber()
    {
        // With 200 writes for 20 subscribers, 4000 frames have to arrive in all.
        constexpr int kSubscribers = 20;
        constexpr int kWrites = 200;
        std::vector<std::unique_ptr<RealtimeTestClient>> clients;
        for (int i = 0; i < kSubscribers; ++i) {
            clients.push_back(std::make_unique<RealtimeTestClient>());
            // All subscribers are joined before the first write. One that joined later would miss
            // rows and then wait in vain for its 200th frame.
            QVERIFY(clients.back()->open(*m_server));
            QCOMPARE(clients.back()
                         ->joinSubscribed(QStringLiteral("realtime:public:orders_velora"),
                                          {RealtimeTestClient::binding("*", "orders_velora")},
                                          RealtimeTestClient::userToken(*m_server))
                         .size(),
                     1);
        }
        RestTestClient rest(m_server->server());
        // The inserts carry no id, so the names "burst 0" to "burst 199" are what tells the rows
        // apart when they come back.
        QSet<QString> written;
        for (int i = 0; i < kWrites; ++i) {
            const QString name = QStringLiteral("burst %1").arg(i);
            const RestReply reply = rest.send("POST", "/rest/v1/orders_velora",
                                              QJsonDocument(QJsonObject{{"user_name", name}}).toJson());
            QCOMPARE(reply.status, 201);
            written.insert(name);
        }
        // Reading starts once all writes are done, one subscriber after another, so the frames of
        // the last one have to wait through the whole burst and the reading of the 19 before it.
        for (const auto &client : clients) {
            QStringList seen;
            for (int i = 0; i < kWrites; ++i) {
                const QJsonObject frame = client->next();
                QCOMPARE(payloadOf(frame).value("data").toObject().value("type").toString(),
                         QStringLiteral("INSERT"));
                seen << payloadOf(frame)
                            .value("data")
                            .toObject()
                            .value("record")
                            .toObject()
                            .value("user_name")
                            .toString();
            }
            QVERIFY(client->drain().isEmpty());
            // Exactly 200 frames were read and nothing was left over, so equal sets mean each row
            // came once. A row sent twice in place of another would leave 199 names in the set.
            // The order of arrival is not checked.
            QCOMPARE(QSet<QString>(seen.begin(), seen.end()), written);
        }
    }

    // Another program's writes reach subscribers too, and only once committed, whatever their size.
    void otherProgramsWritesArrive()
    {
        // On SQLite a row written by another process would never be announced, and the case would
        // wait for frames that cannot come.
        if (!TestServer::usePostgres())
            QSKIP("only PostgreSQL tells the server about other programs' writes");
        RealtimeTestClient client;
        QVERIFY(client.open(*m_server));
        // Subscribed before the other connection writes, since a change committed earlier would
        // not be delivered to this channel.
        client.joinSubscribed(QStringLiteral("realtime:public:delivery_orders"),
                              {RealtimeTestClient::binding("*", "delivery_orders")},
                              RealtimeTestClient::userToken(*m_server));

        const QUrl url(m_server->databaseUrl());
        // A connection under its own name is a separate database session, so its writes bypass the
        // server's store and reach the server only through the database.
        QSqlDatabase psql =
            QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("other-program"));
        psql.setHostName(url.host());
        psql.setPort(url.port(5432));
        psql.setUserName(url.userName());
        // The path of the URL begins with a slash, which is no part of the database name: "/shop"
        // becomes "shop".
        psql.setDatabaseName(url.path().mid(1));
        QVERIFY2(psql.open(), qPrintable(psql.lastError().text()));
        {
            // The query lives in a block of its own because it has to be destroyed before its
            // connection is removed below; Qt warns about a connection still in use and leaves
            // such queries unusable.
            QSqlQuery q(psql);
            // A session in another time zone still yields UTC timestamps.
            QVERIFY(q.exec(QStringLiteral("SET TIME ZONE 'America/Bogota'")));
            // This insert must leave no trace for subscribers. If it were announced before the
            // commit, it would be the first frame below, in place of the one for d-9.
            QVERIFY(psql.transaction());
            QVERIFY(q.exec(QStringLiteral(
                "INSERT INTO delivery_orders (id, status) VALUES ('rolled-back', 'asignado')")));
            QVERIFY(psql.rollback());
            // A PostgreSQL NOTIFY payload must stay below 8000 bytes by default, so a row with
            // this address cannot fit into a single one.
            const QString longAddress(20000, QLatin1Char('x'));
            // Outside a transaction each statement commits by itself, so this insert, the update
            // and the delete are three changes, expected as three frames in this order.
            QVERIFY(q.exec(
                QStringLiteral("INSERT INTO delivery_orders (id, status, delivery_address, estimated_time) "
                               "VALUES ('d-9', 'asignado', '%1', 25)")
                    .arg(longAddress)));
            QVERIFY(
                q.exec(QStringLiteral("UPDATE delivery_orders SET status = 'en_camino' WHERE id = 'd-9'")));
            QVERIFY(q.exec(QStringLiteral("DELETE FROM delivery_orders WHERE id = 'd-9'")));
        }
        psql.close();
        // Drops the last handle to the connection. removeDatabase() needs that, as a live handle
        // would count as the connection being in use.
        psql = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("other-program"));

        // Read after the writer has disconnected and its row is deleted: the frames must still
        // show each change as it was at its own time.
        QList<QJsonObject> data;
        for (int i = 0; i < 3; ++i)
            data << payloadOf(client.next()).value("data").toObject();
        QVERIFY(client.drain().isEmpty());
        QCOMPARE(data.at(0).value("type").toString(), QStringLiteral("INSERT"));
        const QJsonObject record = data.at(0).value("record").toObject();
        QCOMPARE(record.value("id").toString(), QStringLiteral("d-9"));
        // The full length, so the long value was neither cut short nor left out on its way to the
        // subscriber.
        QCOMPARE(record.value("delivery_address").toString().size(), 20000);
        QCOMPARE(record.value("estimated_time").toInt(), 25);
        // The writing session was set to Bogota time, five hours behind UTC, yet the offset must
        // read +00:00 and not -05:00.
        QVERIFY2(record.value("created_at").toString().endsWith(QLatin1String("+00:00")),
                 qPrintable(record.value("created_at").toString()));
        QCOMPARE(data.at(1).value("type").toString(), QStringLiteral("UPDATE"));
        QCOMPARE(data.at(1).value("record").toObject().value("status").toString(),
                 QStringLiteral("en_camino"));
        QCOMPARE(data.at(1).value("old_record").toObject(), QJsonObject({{"id", "d-9"}}));
        QCOMPARE(data.at(2).value("type").toString(), QStringLiteral("DELETE"));
        QCOMPARE(data.at(2).value("old_record").toObject(), QJsonObject({{"id", "d-9"}}));
        // Another program's DELETE has the same shape as one made through the store: the key in
        // old_record, and no record key at all.
        QVERIFY(!data.at(2).contains("record"));
    }

private:
    // Null outside a running case: init() creates it and cleanup() destroys it. The data functions
    // run while it is null, so they must not use it.
    std::unique_ptr<TestServer> m_server;
};

// Runs the cases under a QCoreApplication: sockets and timers get their event loop, and no display
// is needed.
QTEST_GUILESS_MAIN(RealtimeDeliveryTest)
#include "realtime_delivery_test.moc"
