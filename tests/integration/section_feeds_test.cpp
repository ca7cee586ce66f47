// Leaving one section for another must leave the one shown with its change feed. The shell's
// Loader makes the next section (which subscribes) before it destroys the previous one, and the
// two may follow the same channel: each section releases only its own part of it.

#include "deliveries/delivery_tracking_screen.h"
#include "orders/orders_dashboard_screen.h"
#include "support/console_fixture.h"

#include <QTest>
#include <functional>
#include <memory>

namespace {

// A section with a change feed, as a test drives it.
struct FeedSection {
    QString name;
    std::function<std::unique_ptr<QObject>(SectionContext *)> open;
    // Every channel the section follows is joined.
    std::function<bool(QObject *)> joined;
    // Writes a new row of the section's table behind the console's back.
    std::function<bool(ConsoleFixture &, const QString &id)> write;
    // The section lists that row.
    std::function<bool(QObject *, const QString &id)> lists;
};

bool isJoined(const LiveTable &table)
{
    return table.feedState() == RealtimeChannel::State::Joined;
}

QList<FeedSection> sections()
{
    FeedSection orders{
        QStringLiteral("Pedidos"),
        [](SectionContext *context) {
            auto state = std::make_unique<OrdersDashboardScreenState>();
            state->setContext(context);
            state->open();
            return std::unique_ptr<QObject>(std::move(state));
        },
        [](QObject *object) {
            auto *state = static_cast<OrdersDashboardScreenState *>(object);
            return isJoined(state->ordersLiveTable()) && isJoined(state->deliveriesLiveTable());
        },
        [](ConsoleFixture &console, const QString &id) {
            return console.insert(QStringLiteral("orders_velora"),
                                  {QJsonObject{{"id", id},
                                               {"status", "pending"},
                                               {"total", 10},
                                               {"created_at", "2030-01-01T00:00:00Z"}}});
        },
        [](QObject *object, const QString &id) {
            auto *state = static_cast<OrdersDashboardScreenState *>(object);
            return state->orders()->count() > 0 && state->orders()->orderAt(0).id() == id;
        },
    };
    FeedSection deliveries{
        QStringLiteral("Mensajeros"),
        [](SectionContext *context) {
            auto state = std::make_unique<DeliveryTrackingScreenState>();
            state->setContext(context);
            state->open();
            return std::unique_ptr<QObject>(std::move(state));
        },
        [](QObject *object) {
            return isJoined(static_cast<DeliveryTrackingScreenState *>(object)->liveTable());
        },
        [](ConsoleFixture &console, const QString &id) {
            return console.insert(QStringLiteral("delivery_orders"),
                                  {QJsonObject{{"id", id}, {"status", "asignado"}}});
        },
        [](QObject *object, const QString &id) {
            for (const DeliveryRecord &delivery :
                 static_cast<DeliveryTrackingScreenState *>(object)->deliveries()->deliveries()) {
                if (delivery.id() == id)
                    return true;
            }
            return false;
        },
    };
    return {orders, deliveries};
}

} // namespace

class SectionFeedsTest : public QObject {
    Q_OBJECT

private slots:
    void theSectionShownKeepsItsFeed_data();
    void theSectionShownKeepsItsFeed();
};

void SectionFeedsTest::theSectionShownKeepsItsFeed_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    // Destroyed after the next one subscribed (the Loader's order), or before.
    QTest::addColumn<bool>("nextFirst");
    const QList<FeedSection> all = sections();
    for (int from = 0; from < all.size(); ++from) {
        for (int to = 0; to < all.size(); ++to) {
            for (bool nextFirst : {true, false}) {
                QTest::addRow("%s -> %s, %s", qPrintable(all[from].name), qPrintable(all[to].name),
                              nextFirst ? "next made first" : "previous destroyed first")
                    << from << to << nextFirst;
            }
        }
    }
}

void SectionFeedsTest::theSectionShownKeepsItsFeed()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, nextFirst);
    const QList<FeedSection> all = sections();

    ConsoleFixture console;
    QVERIFY(console.start());

    std::unique_ptr<QObject> previous = all[from].open(console.context());
    QTRY_VERIFY_WITH_TIMEOUT(all[from].joined(previous.get()), 10000);

    std::unique_ptr<QObject> shown;
    if (nextFirst) {
        shown = all[to].open(console.context());
        previous.reset();
    } else {
        previous.reset();
        shown = all[to].open(console.context());
    }
    QTRY_VERIFY_WITH_TIMEOUT(all[to].joined(shown.get()), 10000);

    QVERIFY(all[to].write(console, QStringLiteral("written-elsewhere")));
    QTRY_VERIFY_WITH_TIMEOUT(all[to].lists(shown.get(), QStringLiteral("written-elsewhere")), 10000);
    // The socket stays up for the section shown.
    QCOMPARE(console.feed().connectionState(), RealtimeClient::ConnectionState::Live);
}

QTEST_GUILESS_MAIN(SectionFeedsTest)
#include "section_feeds_test.moc"
