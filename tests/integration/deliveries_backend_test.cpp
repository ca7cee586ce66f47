#include "integration/deliveries_fixture.h"

#include <QSignalSpy>
#include <QTest>

// The delivery tracking section against velora-server: another client's writes reach the
// counters through the change feed, and a list longer than the server's row cap arrives whole.
class DeliveriesBackendTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void followsOtherClientsChanges();
    void listsEveryRowPastTheRowCap();

private:
    static QString at(int day, int hour = 10)
    {
        return QStringLiteral("2024-05-%1T%2:00:00+00:00")
            .arg(day, 2, 10, QChar('0'))
            .arg(hour, 2, 10, QChar('0'));
    }
    static QJsonObject delivery(const QString &id, const QString &status, const QString &createdAt)
    {
        QJsonObject row{{"id", id}, {"customer_name", "Cliente " + id}, {"customer_phone", "300 123 4567"}};
        if (!status.isEmpty())
            row.insert("status", status);
        row.insert("created_at", createdAt);
        return row;
    }
    static QStringList ids(DeliveryTrackingScreenState &screen)
    {
        QStringList list;
        for (const DeliveryRecord &delivery : screen.deliveries()->deliveries())
            list.append(delivery.id());
        return list;
    }
    std::unique_ptr<DeliveryTrackingScreenState> openScreen()
    {
        auto screen = std::make_unique<DeliveryTrackingScreenState>();
        screen->setContext(fixture->context());
        screen->open();
        if (!QTest::qWaitFor([&] { return !screen->loading(); }, 15000))
            qWarning("the first load did not finish");
        return screen;
    }

    std::unique_ptr<DeliveriesFixture> fixture;
};

void DeliveriesBackendTest::cleanup()
{
    fixture.reset();
}

void DeliveriesBackendTest::followsOtherClientsChanges()
{
    fixture = std::make_unique<DeliveriesFixture>();
    QVERIFY(fixture->start());
    QVERIFY(fixture->insert({delivery("d1", "asignado", at(3)), delivery("d2", "asignado", at(2)),
                             delivery("d3", "entregado", at(1))}));
    auto screen = openScreen();
    QCOMPARE(ids(*screen), (QStringList{"d1", "d2", "d3"}));
    QCOMPARE(screen->totalCount(), 3);
    QCOMPARE(screen->onTheWayCount(), 0);
    QCOMPARE(screen->deliveredCount(), 1);
    // The feed joined before the other client writes.
    QVERIFY(DeliveriesFixture::waitForFeeds({&screen->liveTable()}));

    // Under "Todas": the counters move, with the spinner shown meanwhile.
    QSignalSpy loading(screen.get(), &DeliveryTrackingScreenState::loadingChanged);
    QVERIFY(fixture->update("d1", {{"status", "en_camino"}}));
    QVERIFY(QTest::qWaitFor([&] { return !screen->loading() && screen->onTheWayCount() == 1; }, 10000));
    QCOMPARE(screen->totalCount(), 3);
    QVERIFY(loading.size() >= 2);

    // Under "Asignadas": the list itself loses the delivery that went on its way.
    screen->chooseFilter("asignado");
    QVERIFY(QTest::qWaitFor([&] { return !screen->loading() && ids(*screen) == QStringList{"d2"}; }, 10000));
    QVERIFY(fixture->update("d2", {{"status", "en_camino"}}));
    QVERIFY(QTest::qWaitFor([&] { return !screen->loading() && screen->totalCount() == 0; }, 10000));
    QCOMPARE(ids(*screen), QStringList{});
    QCOMPARE(screen->statusFilter(), QStringLiteral("asignado"));
    QVERIFY(fixture->snacks->texts().isEmpty());

    // Closing the section removes its feed; later writes reach nobody.
    screen.reset();
    QVERIFY(QTest::qWaitFor([&] { return fixture->feed().channels().isEmpty(); }, 5000));
    QVERIFY(fixture->update("d3", {{"status", "en_camino"}}));
    // Whatever came before the socket closed was taken in.
    QTRY_COMPARE(fixture->feed().connectionState(), RealtimeClient::ConnectionState::Disconnected);
    QVERIFY(fixture->snacks->texts().isEmpty());
}

void DeliveriesBackendTest::listsEveryRowPastTheRowCap()
{
    fixture = std::make_unique<DeliveriesFixture>();
    QVERIFY(fixture->start([](vserver::ServerConfig &config) { config.maxRows = 5; }));
    // 12 deliveries, more than twice the cap: 8 on the way, 4 delivered.
    QList<QJsonObject> rows;
    QStringList newestFirst;
    for (int i = 0; i < 12; ++i) {
        const QString id = QStringLiteral("d%1").arg(i, 2, 10, QChar('0'));
        rows << delivery(id, i % 3 == 0 ? "entregado" : "en_camino", at(1 + i));
        newestFirst.prepend(id);
    }
    QVERIFY(fixture->insert(rows));

    auto screen = openScreen();
    QCOMPARE(ids(*screen), newestFirst);
    QCOMPARE(screen->totalCount(), 12);
    QCOMPARE(screen->onTheWayCount(), 8);
    QCOMPARE(screen->deliveredCount(), 4);

    screen->chooseFilter("en_camino");
    QVERIFY(QTest::qWaitFor([&] { return !screen->loading() && screen->totalCount() == 8; }, 10000));
    QCOMPARE(screen->deliveries()->count(), 8);
    QVERIFY(fixture->snacks->texts().isEmpty());
}

QTEST_MAIN(DeliveriesBackendTest)
#include "deliveries_backend_test.moc"
