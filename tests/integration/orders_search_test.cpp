/*
 * Seeds one console with 63 orders and checks which ids the section's list holds once a search
 * text is set. The three named orders are dated 1 to 3 May and the 60 plain ones 10 to 29 May, so
 * the list without search or filter is full before it reaches a named one. The server and its rows
 * are set up once and only read afterwards, while each test opens a screen of its own.
 */
#include "integration/orders_fixture.h"

#include <QTest>

// The orders section's search against velora-server on SQLite and PostgreSQL: any order, not only
// the newest 50, by number, name or phone, in any case and with or without accents, newest first.
class OrdersSearchTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void finds_data();
    void finds();
    void followsTheTextAndTheFilter();

private:
    // Pads the day to two digits, 3 giving "2024-05-03T10:00:00+00:00", so that the dates also
    // sort correctly as text.
    static QString at(int day)
    {
        return QStringLiteral("2024-05-%1T10:00:00+00:00").arg(day, 2, 10, QChar('0'));
    }
    static QStringList ids(OrdersDashboardScreenState &screen)
    {
        QStringList list;
        for (int row = 0; row < screen.orders()->count(); ++row)
            list.append(screen.orders()->orderAt(row).id());
        return list;
    }
    // The "Cliente" orders newest first: three a day, and within a day by key.
    static QStringList recentNewestFirst()
    {
        QStringList all;
        for (int i = 59; i >= 0; --i)
            all.append(QStringLiteral("recent-%1").arg(i, 2, 10, QChar('0')));
        // The ids were added downwards, so each run of three shares a day but stands in reverse:
        // 59, 58, 57 becomes 57, 58, 59.
        for (int day = 0; day < 20; ++day)
            std::sort(all.begin() + day * 3, all.begin() + day * 3 + 3);
        return all;
    }
    bool searchFor(OrdersDashboardScreenState &screen, const QString &text, const QStringList &expected)
    {
        screen.setSearchText(text);
        // The ids are compared inside the wait because the list may still hold the earlier result,
        // with nothing loading, just after the text is set. A wrong result shows as false after 10
        // seconds.
        return QTest::qWaitFor([&] { return !screen.loading() && ids(screen) == expected; }, 10000);
    }

    std::unique_ptr<OrdersFixture> m_console;
};

void OrdersSearchTest::initTestCase()
{
    m_console = std::make_unique<OrdersFixture>();
    // A small row cap, so that a search past it reads on, page after page.
    QVERIFY(m_console->start([](vserver::ServerConfig &config) { config.maxRows = 20; }));
    // Older than the 50 newest, which fill the list without a search.
    QList<QJsonObject> rows{
        OrdersFixture::order("ab12cd34-0000-4000-8000-000000000001", "pending", at(1),
                             {{"user_name", "José Pérez"}, {"user_phone", "300 123 4567"}}),
        OrdersFixture::order("ab99ef00-0000-4000-8000-000000000002", "delivered", at(2),
                             {{"user_name", "JOSEFINA NÚÑEZ"}, {"user_phone", "+57 310-555-0101"}}),
        OrdersFixture::order(
            "f00dbabe-0000-4000-8000-000000000003", "pending", at(3),
            {{"user_name", "Ana 100% (VIP)"}, {"user_phone", QJsonValue()}, {"remitter", "301 777 8888"}}),
    };
    // Dividing by 3 puts orders 0 to 2 on day 10 and 57 to 59 on day 29.
    for (int i = 0; i < 60; ++i)
        rows.append(OrdersFixture::order(QStringLiteral("recent-%1").arg(i, 2, 10, QChar('0')), "processing",
                                         at(10 + i / 3), {{"user_name", "Cliente"}}));
    QVERIFY(m_console->insert("orders_velora", rows));
}

void OrdersSearchTest::finds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    const QString jose = "ab12cd34-0000-4000-8000-000000000001";
    const QString josefina = "ab99ef00-0000-4000-8000-000000000002";
    const QString ana = "f00dbabe-0000-4000-8000-000000000003";
    QTest::newRow("name without accents, newest first") << "jose" << QStringList{josefina, jose};
    QTest::newRow("name with accents") << "PÉREZ" << QStringList{jose};
    QTest::newRow("ñ typed as n") << "nunez" << QStringList{josefina};
    QTest::newRow("the card's number") << "Pedido #AB12CD34" << QStringList{jose};
    // "f00dbabe" has "ab" in it too, but not at its start, so its absence shows that a number is
    // matched from its beginning.
    QTest::newRow("the number's start, lower case") << "ab" << QStringList{josefina, jose};
    QTest::newRow("the whole key") << ana << QStringList{ana};
    QTest::newRow("phone without blanks") << "3001234567" << QStringList{jose};
    QTest::newRow("phone with other signs") << "310 555 01" << QStringList{josefina};
    // This order's own phone is null, so 777 can only be found in the remitter field.
    QTest::newRow("the remitter's phone") << "777" << QStringList{ana};
    QTest::newRow("regex and like signs are text") << "100% (vip)" << QStringList{ana};
    QTest::newRow("nothing") << "zzz" << QStringList{};
}

void OrdersSearchTest::finds()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    auto screen = m_console->openScreen();
    QVERIFY2(searchFor(*screen, text, expected), qPrintable(ids(*screen).join(", ")));
    // Checked for rows that found orders too: the text follows from there being a search, not from
    // the list being empty.
    QCOMPARE(screen->emptyText(), QStringLiteral("Ningún pedido coincide con la búsqueda"));
}

void OrdersSearchTest::followsTheTextAndTheFilter()
{
    auto screen = m_console->openScreen();
    screen->setSearchDelay(50);
    QCOMPARE(screen->orders()->count(), OrdersDashboardScreenState::orderLimit);
    // Past the 50 newest: every match, through the server's row cap.
    QVERIFY(searchFor(*screen, "cliente", recentNewestFirst()));
    screen->chooseFilter(1); // pending
    QTRY_COMPARE_WITH_TIMEOUT(ids(*screen), QStringList{}, 10000);
    // "jose" alone would also find Josefina's order, which is delivered; the pending filter still
    // applies and leaves one.
    QVERIFY(searchFor(*screen, "jose", {"ab12cd34-0000-4000-8000-000000000001"}));
    screen->chooseFilter(0);
    // Typing on: only the last text is read.
    screen->setSearchText("j");
    screen->setSearchText("jo");
    QVERIFY(searchFor(*screen, "josefina", {"ab99ef00-0000-4000-8000-000000000002"}));
    // Fifty orders are 16 whole days and two of the next, so the list ends with recent-09 and
    // recent-10: the order by key within a day decides the cut.
    QVERIFY(searchFor(*screen, "", recentNewestFirst().mid(0, OrdersDashboardScreenState::orderLimit)));
    QCOMPARE(screen->emptyText(), QStringLiteral("No hay pedidos"));
}

QTEST_GUILESS_MAIN(OrdersSearchTest)
#include "orders_search_test.moc"
