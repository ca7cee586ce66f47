// The per-client limits' two pieces on their own, on a clock the test sets: token buckets (burst,
// refill, the bound on how many keys they keep) and the key an address is counted under.

#include "core/client_limits.h"

#include <QTest>

using vserver::TokenBuckets;

class ClientLimitsTest : public QObject {
    Q_OBJECT

private slots:
    void bucketSpendsItsBurstThenRefills()
    {
        TokenBuckets buckets(3, 0.5); // one back every two seconds
        for (int i = 0; i < 3; ++i)
            QVERIFY(buckets.take("a", 0));
        QVERIFY(!buckets.hasToken("a", 0));
        QVERIFY(!buckets.take("a", 1999));
        QVERIFY(buckets.take("b", 1999)); // each key on its own
        QVERIFY(buckets.hasToken("a", 2000));
        QVERIFY(buckets.take("a", 2000));
        QVERIFY(!buckets.take("a", 2000));
        // Never more than the burst, however long it rested.
        for (int i = 0; i < 3; ++i)
            QVERIFY(buckets.take("a", 3'600'000));
        QVERIFY(!buckets.take("a", 3'600'000));
    }

    // Keys come from clients: the buckets keep at most their bound, and what they let go is the
    // least held back, never the most drained.
    void keysAreBounded()
    {
        TokenBuckets buckets(2, 0.001, 100);
        QVERIFY(buckets.take("drained", 0));
        QVERIFY(buckets.take("drained", 0));
        for (int i = 0; i < 10000; ++i)
            QVERIFY(buckets.take(QByteArray::number(i), 1));
        QVERIFY(!buckets.take("drained", 2));
    }

    void addressKeys_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("IPv4 mapped into IPv6") << "::ffff:192.0.2.7"
                                               << "192.0.2.7" << true;
        QTest::newRow("two IPv4 addresses") << "192.0.2.7"
                                            << "192.0.2.8" << false;
        QTest::newRow("one IPv6 /64") << "2001:db8:1:2:aaaa::1"
                                      << "2001:db8:1:2:bbbb::2" << true;
        QTest::newRow("two IPv6 /64") << "2001:db8:1:2::1"
                                      << "2001:db8:1:3::1" << false;
    }
    void addressKeys()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        QCOMPARE(vserver::clientAddressKey(QHostAddress(a)) == vserver::clientAddressKey(QHostAddress(b)),
                 same);
    }
};

QTEST_MAIN(ClientLimitsTest)
#include "client_limits_test.moc"
