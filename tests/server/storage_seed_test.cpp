// The demo market on SQLite and PostgreSQL: what the console's screens need to find in it,
// the odd rows they must cope with, and the same market for the same seed number.

#include "seed/market_seed.h"
#include "storage/table_store.h"
#include "support/test_server.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTest>

using namespace vserver;

namespace {

// Seeding gets these ids, and deliveriesFollowTheirOrders accepts no other messenger_id in the
// deliveries, so both have to keep using this one list.
const QStringList kMessengers = {QStringLiteral("m-1"), QStringLiteral("m-2"), QStringLiteral("m-3")};

// Reads a whole table sorted by one key. The result is unwrapped without a look at ok(), so the
// table and the order column have to exist. The fixed order matters to sameSeedSameMarket, which
// compares two markets position by position.
QList<QJsonObject> rowsOf(ServerContext &ctx, const QString &table,
                          const QString &order = QStringLiteral("id"))
{
    TableQuery query;
    query.order = {OrderKey{order, false, OrderKey::Nulls::Default}};
    return TableStore(ctx).select(table, query).value().objects();
}

// Collects the distinct values as text, so comparing with a set checks both that each expected
// value occurs and that no other one does. A JSON null becomes "<null>", which keeps it apart from
// an empty string, and booleans become "true" and "false".
QSet<QString> valuesOf(const QList<QJsonObject> &rows, const QString &column)
{
    QSet<QString> out;
    for (const QJsonObject &row : rows)
        out.insert(row.value(column).isNull() ? QStringLiteral("<null>")
                                              : row.value(column).toVariant().toString());
    return out;
}

} // namespace

class StorageSeedTest : public QObject {
    Q_OBJECT

private:
    TestServer m_server;
    ServerContext &ctx() { return m_server.server().context(); }

private slots:
    // Seeds once for the whole class. The tests below read this market, and the last two also
    // depend on it being there already: one compares it with a second market from seed 7, the
    // other tries to seed over it.
    void initTestCase()
    {
        QVERIFY(m_server.start());
        QElapsedTimer timer;
        timer.start();
        QString error;
        QVERIFY2(seedMarket(ctx(), kMessengers, 7, &error), qPrintable(error));
        qInfo("market seeded in %lld ms", timer.elapsed());
    }

    void ordersCoverEveryState()
    {
        const QList<QJsonObject> orders = rowsOf(ctx(), QStringLiteral("orders_velora"));
        QVERIFY(orders.size() >= 1500);
        // The set is case-sensitive, so "Pending" has to turn up beside "pending": it is one of
        // the odd rows a status filter must cope with.
        QCOMPARE(valuesOf(orders, QStringLiteral("status")),
                 (QSet<QString>{"pending", "processing", "delivered", "cancelled", "Pending"}));
        // Taken after the seeding, so even an order stamped at the last moment of it is not in the
        // future.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        int noName = 0, remitterOnly = 0, addressOnly = 0;
        for (const QJsonObject &o : orders) {
            const QDateTime created =
                QDateTime::fromString(o.value("created_at").toString(), Qt::ISODateWithMs);
            QVERIFY(created <= now && created > now.addDays(-121));
            QVERIFY(o.value("id").toString().size() >= 8);
            const QJsonArray items = o.value("items").toArray();
            QVERIFY(!items.isEmpty());
            double sum = 0;
            for (const QJsonValue &item : items) {
                const QJsonObject i = item.toObject();
                QVERIFY(!i.value("name").toString().isEmpty());
                QVERIFY(i.value("quantity").toInt() >= 1);
                sum += i.value("price").toDouble() * i.value("quantity").toInt();
            }
            // Leaves room for a total rounded to a whole number: two items at 3.25 make 6.5, and a
            // stored 7 is 0.5 away.
            QVERIFY(std::abs(o.value("total").toDouble() - sum) < 0.51);
            // Each condition adds 0 or 1. isNull() holds for a JSON null only, so a column absent
            // from the row would not be counted.
            noName += o.value("user_name").isNull();
            remitterOnly += o.value("user_phone").isNull() && o.value("remitter").isString();
            addressOnly += o.value("delivery_address").isNull() && o.value("address").isString();
        }
        QVERIFY(noName >= 1);
        QVERIFY(remitterOnly >= 1);
        QVERIFY(addressOnly >= 1);
        // Whole totals come back as JSON integers, which the dashboard must add up too.
        const qsizetype whole = std::count_if(orders.begin(), orders.end(), [](const QJsonObject &o) {
            // Qt keeps a JSON number without a fraction as a 64-bit integer: 12 arrives here as
            // LongLong, 12.5 as Double.
            return o.value("total").toVariant().typeId() == QMetaType::LongLong;
        });
        QVERIFY(whole >= 2);
    }

    void deliveriesFollowTheirOrders()
    {
        const QList<QJsonObject> deliveries = rowsOf(ctx(), QStringLiteral("delivery_orders"));
        QVERIFY(deliveries.size() > 50);
        QCOMPARE(valuesOf(deliveries, QStringLiteral("status")),
                 (QSet<QString>{"asignado", "en_camino", "entregado", "<null>"}));
        // Whatever is left after taking the known messengers away is a stranger. A delivery
        // without a messenger would leave "<null>" and fail too.
        QVERIFY(valuesOf(deliveries, QStringLiteral("messenger_id"))
                    .subtract(QSet<QString>(kMessengers.begin(), kMessengers.end()))
                    .isEmpty());
        // A delivery carries the id of its order rather than a separate reference, so the ids are
        // looked up directly.
        const QSet<QString> orderIds =
            valuesOf(rowsOf(ctx(), QStringLiteral("orders_velora")), QStringLiteral("id"));
        for (const QJsonObject &d : deliveries)
            QVERIFY(orderIds.contains(d.value("id").toString()));
    }

    void knowledgeStatusesAndQueries()
    {
        const QList<QJsonObject> knowledge = rowsOf(ctx(), QStringLiteral("knowledge_base_velora"));
        QCOMPARE(knowledge.size(), 20);
        QVERIFY(valuesOf(knowledge, QStringLiteral("category")).contains(QStringLiteral("envíos")));
        QVERIFY(valuesOf(knowledge, QStringLiteral("category")).contains(QStringLiteral("<null>")));
        QCOMPARE(valuesOf(knowledge, QStringLiteral("active")), (QSet<QString>{"true", "false"}));
        QVERIFY(valuesOf(knowledge, QStringLiteral("priority")).size() > 10);

        const QList<QJsonObject> statuses = rowsOf(ctx(), QStringLiteral("messenger_status_history"));
        QCOMPARE(statuses.size(), 300);
        QCOMPARE(valuesOf(statuses, QStringLiteral("status")),
                 (QSet<QString>{"disponible", "ocupado", "en_descanso", "fuera_de_linea", "Disponible"}));

        const QList<QJsonObject> queries = rowsOf(ctx(), QStringLiteral("customer_queries_velora"));
        QVERIFY(queries.size() > 300);
        // Distinct times, not rows: queries all stamped with the same instant would give a set of
        // one.
        QVERIFY(valuesOf(queries, QStringLiteral("created_at")).size() > 300);
    }

    // Seeds a second server with the same number and expects the same orders, then a third with
    // another number and expects different ones.
    void sameSeedSameMarket()
    {
        TestServer other;
        QVERIFY(other.start());
        QString error;
        QVERIFY2(seedMarket(other.server().context(), kMessengers, 7, &error), qPrintable(error));
        // Joins id, status and total of each order, in id order. Times are not part of it, so the
        // comparison says nothing about them.
        const auto fingerprint = [](ServerContext &c) {
            QStringList out;
            for (const QJsonObject &o : rowsOf(c, QStringLiteral("orders_velora")))
                out << o.value("id").toString() + o.value("status").toString() +
                           QString::number(o.value("total").toDouble());
            return out;
        };
        QCOMPARE(fingerprint(other.server().context()), fingerprint(ctx()));

        TestServer different;
        QVERIFY(different.start());
        QVERIFY(seedMarket(different.server().context(), kMessengers, 8, &error));
        // Without this, a seeder that ignored its number would pass the comparison above.
        QVERIFY(fingerprint(different.server().context()) != fingerprint(ctx()));
    }

    // Seeding a filled market counts as success but adds nothing. Seed 9 differs from the 7 used
    // at the start, and the order count must still stay as it was.
    void seedsOnlyAnEmptyMarket()
    {
        const qint64 before = TableStore(ctx()).count(QStringLiteral("orders_velora"), {}).value();
        QString error;
        QVERIFY(seedMarket(ctx(), kMessengers, 9, &error));
        QCOMPARE(TableStore(ctx()).count(QStringLiteral("orders_velora"), {}).value(), before);
    }
};

QTEST_GUILESS_MAIN(StorageSeedTest)
#include "storage_seed_test.moc"
