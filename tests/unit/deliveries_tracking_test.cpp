#include "deliveries/delivery_tracking_screen.h"

#include <QJsonObject>
#include <QTest>

// What the tracking section counts and shows for each chip, over one fixed set of deliveries.
// The server narrows the list to the chosen stage; the counters count whatever came back.
class DeliveriesTrackingTest : public QObject {
    Q_OBJECT

private slots:
    void countersAndCardsPerChip_data();
    void countersAndCardsPerChip();
    void chipChosenWhileListIsOld();

private:
    static QList<DeliveryRecord> market()
    {
        auto delivery = [](const char *id, const QJsonValue &status) {
            QJsonObject row{{"id", id}, {"customer_name", "Cliente"}};
            if (!status.isUndefined())
                row.insert("status", status);
            return DeliveryRecord(row);
        };
        return {delivery("a1", "asignado"),
                delivery("c1", "en_camino"),
                delivery("n1", QJsonValue(QJsonValue::Undefined)), // no status at all
                delivery("e1", "entregado"),
                delivery("c2", "en_camino"),
                delivery("E2", "Entregado"), // not exactly "entregado"
                delivery("x1", QJsonValue::Null),
                delivery("e3", "entregado")};
    }
    // What the server returns for a chip: "status" equal to its value, or every row.
    static QList<DeliveryRecord> replyFor(const QString &filter)
    {
        QList<DeliveryRecord> rows;
        for (const DeliveryRecord &row : market()) {
            if (filter == DeliveryTrackingScreenState::allFilter ||
                row.json().value("status").toString() == filter)
                rows.append(row);
        }
        return rows;
    }
    static QStringList ids(const QList<DeliveryRecord> &deliveries)
    {
        QStringList list;
        for (const DeliveryRecord &delivery : deliveries)
            list.append(delivery.id());
        return list;
    }
};

void DeliveriesTrackingTest::countersAndCardsPerChip_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("onTheWay");
    QTest::addColumn<int>("delivered");
    QTest::addColumn<QStringList>("shown");

    QTest::newRow("Todas") << "all" << 8 << 2 << 2
                           << QStringList{"a1", "c1", "n1", "e1", "c2", "E2", "x1", "e3"};
    QTest::newRow("Asignadas") << "asignado" << 1 << 0 << 0 << QStringList{"a1"};
    QTest::newRow("En Camino") << "en_camino" << 2 << 2 << 0 << QStringList{"c1", "c2"};
    QTest::newRow("Entregadas") << "entregado" << 2 << 0 << 2 << QStringList{"e1", "e3"};
}

void DeliveriesTrackingTest::countersAndCardsPerChip()
{
    QFETCH(QString, filter);
    QFETCH(int, total);
    QFETCH(int, onTheWay);
    QFETCH(int, delivered);
    QFETCH(QStringList, shown);

    DeliveryTrackingScreenState state;
    QCOMPARE(state.statusFilter(), QStringLiteral("all"));
    state.chooseFilter(filter);
    state.setLoaded(replyFor(filter));

    QCOMPARE(state.statusFilter(), filter);
    QCOMPARE(state.totalCount(), total);
    QCOMPARE(state.onTheWayCount(), onTheWay);
    QCOMPARE(state.deliveredCount(), delivered);
    QCOMPARE(ids(state.deliveries()->deliveries()), shown);
    QCOMPARE(state.deliveries()->count(), shown.size());
}

void DeliveriesTrackingTest::chipChosenWhileListIsOld()
{
    // A chip chosen after every row was loaded, whose own load never answers (it failed): the
    // counters still count what was loaded, but the cards answer the chip now selected, and
    // a row without status never shows under a stage.
    DeliveryTrackingScreenState state;
    state.setLoaded(market());
    state.chooseFilter("en_camino");
    QCOMPARE(ids(state.deliveries()->deliveries()), (QStringList{"c1", "c2"}));
    QCOMPARE(state.totalCount(), 8);
    state.chooseFilter("desconocido"); // no chip has this value
    QCOMPARE(state.statusFilter(), QStringLiteral("en_camino"));
    state.chooseFilter("all");
    QCOMPARE(state.deliveries()->count(), 8);
}

QTEST_GUILESS_MAIN(DeliveriesTrackingTest)
#include "deliveries_tracking_test.moc"
