// Which changes reach which channels: bindings, filters, rights, bursts, and (on PostgreSQL)
// writes made by other programs.

#include "realtime_test_client.h"

#include <QSet>

namespace {

QString eventOf(const QJsonObject &frame)
{
    return frame.value(QLatin1String("event")).toString();
}
QJsonObject payloadOf(const QJsonObject &frame)
{
    return frame.value(QLatin1String("payload")).toObject();
}

vserver::RowChange change(const QString &table, const QString &type, const QJsonObject &row)
{
    vserver::RowChange c;
    c.table = table;
    c.type = type;
    if (type != QLatin1String("DELETE"))
        c.record = row;
    c.oldRecord = QJsonObject{{QStringLiteral("id"), row.value(QLatin1String("id"))}};
    return c;
}

} // namespace

class RealtimeDeliveryTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_server = std::make_unique<TestServer>();
        QVERIFY(m_server->start());
    }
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
        const QJsonArray ids = client.joinSubscribed(
            QStringLiteral("realtime:mixed"),
            {RealtimeTestClient::binding(QStringLiteral("INSERT"), QStringLiteral("orders_velora")),
             RealtimeTestClient::binding(QStringLiteral("*"), QStringLiteral("delivery_orders"))},
            token);
        QCOMPARE(ids.size(), 2);
        const QJsonArray otherIds = other.joinSubscribed(
            QStringLiteral("realtime:public:orders_velora"),
            {RealtimeTestClient::binding(QStringLiteral("update"), QStringLiteral("orders_velora"))}, token);
        QCOMPARE(otherIds.size(), 1);

        vserver::ChangeBus &bus = m_server->server().context().changes;
        bus.publish(change("orders_velora", "INSERT", {{"id", "o1"}}));
        bus.publish(change("orders_velora", "UPDATE", {{"id", "o1"}}));
        bus.publish(change("delivery_orders", "DELETE", {{"id", "d1"}}));
        bus.publish(change("knowledge_base_velora", "INSERT", {{"id", "k1"}}));

        const QList<QJsonObject> mine = client.drain();
        QCOMPARE(mine.size(), 2);
        QCOMPARE(mine.at(0).value("topic").toString(), QStringLiteral("realtime:mixed"));
        QCOMPARE(payloadOf(mine.at(0)).value("ids").toArray(), QJsonArray({ids.at(0)}));
        QCOMPARE(payloadOf(mine.at(0)).value("data")["type"].toString(), QStringLiteral("INSERT"));
        QCOMPARE(payloadOf(mine.at(1)).value("ids").toArray(), QJsonArray({ids.at(1)}));
        QCOMPARE(payloadOf(mine.at(1)).value("data")["type"].toString(), QStringLiteral("DELETE"));

        const QList<QJsonObject> theirs = other.drain();
        QCOMPARE(theirs.size(), 1);
        QCOMPARE(payloadOf(theirs.at(0)).value("ids").toArray(), otherIds);
        QCOMPARE(payloadOf(theirs.at(0)).value("data")["type"].toString(), QStringLiteral("UPDATE"));
    }

    void bindingEvent_data()
    {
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
        for (const char *type : {"INSERT", "UPDATE", "DELETE"})
            m_server->server().context().changes.publish(change("orders_velora", type, {{"id", "o1"}}));
        QStringList types;
        for (const QJsonObject &frame : client.drain())
            types << payloadOf(frame).value("data")["type"].toString();
        QCOMPARE(types, delivered);
    }

    void filter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<bool>("delivered");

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
        QTest::newRow("number") << "estimated_time=eq.15"
                                << "INSERT" << assigned << true;
        QTest::newRow("number differs") << "estimated_time=eq.16"
                                        << "INSERT" << assigned << false;
        QTest::newRow("bool") << "paid=eq.true"
                              << "UPDATE" << assigned << true;
        QTest::newRow("bool differs") << "paid=eq.false"
                                      << "UPDATE" << assigned << false;
        QTest::newRow("null equals nothing") << "notes=eq.null"
                                             << "UPDATE" << assigned << false;
        QTest::newRow("unknown column") << "colour=eq.red"
                                        << "UPDATE" << assigned << false;
        QTest::newRow("value with a dot") << "status=eq.a.b"
                                          << "UPDATE" << QJsonObject{{"id", "x"}, {"status", "a.b"}} << true;
        // A deleted row is known by its key only.
        QTest::newRow("delete by key") << "id=eq.d1"
                                       << "DELETE" << assigned << true;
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
        client.join(QStringLiteral("realtime:f"),
                    {RealtimeTestClient::binding("*", "delivery_orders", "status=neq.x")},
                    RealtimeTestClient::userToken(*m_server));
        QCOMPARE(payloadOf(client.next()).value("status").toString(), QStringLiteral("ok"));
        const QJsonObject system = client.next();
        QCOMPARE(eventOf(system), QStringLiteral("system"));
        QCOMPARE(payloadOf(system).value("extension").toString(), QStringLiteral("postgres_changes"));
        QCOMPARE(payloadOf(system).value("status").toString(), QStringLiteral("error"));
        QVERIFY(payloadOf(system).value("message").toString().contains(QLatin1String("status=neq.x")));
        m_server->server().context().changes.publish(
            change("delivery_orders", "UPDATE", {{"id", "d"}, {"status", "y"}}));
        QVERIFY(client.drain().isEmpty());
    }

    // Only signed-in users may read the tables: a channel that acts with the anon key (given,
    // or left out) joins but sees no change.
    void anonChannelGetsNothing_data()
    {
        QTest::addColumn<QString>("token");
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
        QCOMPARE(client
                     .joinSubscribed(QStringLiteral("realtime:anon"),
                                     {RealtimeTestClient::binding("*", "orders_velora")}, token)
                     .size(),
                 1);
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
        client.push(topic, QStringLiteral("access_token"), {{"access_token", m_server->anonKey()}},
                    QStringLiteral("1"));
        QVERIFY(client.drain().isEmpty()); // the update is in effect once a later heartbeat is answered
        bus.publish(change("orders_velora", "INSERT", {{"id", "hidden"}}));
        QVERIFY(client.drain().isEmpty());
        client.push(topic, QStringLiteral("access_token"),
                    {{"access_token", RealtimeTestClient::userToken(*m_server, 100)}}, QStringLiteral("1"));
        QVERIFY(client.drain().isEmpty());
        bus.publish(change("orders_velora", "INSERT", {{"id", "shown"}}));
        QCOMPARE(client.drain().size(), 1);
    }

private:
    std::unique_ptr<TestServer> m_server;
};

QTEST_GUILESS_MAIN(RealtimeDeliveryTest)
#include "realtime_delivery_test.moc"
