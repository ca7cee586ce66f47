#include "app/app_settings.h"
#include "app/my_app.h"
#include "app/supabase_service.h"
#include "backend/session_store.h"
#include "backend/supabase_client.h"
#include "bot/bot_control_screen.h"
#include "common/palette.h"
#include "support/fake_server.h"
#include "support/snack_recorder.h"
#include "support/test_settings.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

// The bot control section against a bot server that refuses connections, and against a
// scripted one that counts the status requests: their cadence, how many may be under way, and
// that none goes out, and no reply is heard, once the section has closed.
class BotControlFaultsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void refusedConnections();
    void statusEveryTwoSeconds();
    void atMostThreeStatusRequestsUnderWay();
    void nothingAfterClose();
    void emptyFieldSendsNothing();
    void toggleClosedUnansweredIsSentOnce();

private:
    void startRoot(const QUrl &botServerUrl)
    {
        SupabaseService::initialize(m_fake->httpUrl(), QStringLiteral("anon"),
                                    std::make_unique<MemorySessionStore>());
        AppSettings settings = testsettings::forBackend(m_fake->httpUrl());
        settings.botServerUrl = botServerUrl;
        m_app = std::make_unique<MyApp>(settings, SupabaseService::client());
        m_snacks = std::make_unique<SnackRecorder>(m_app->snacks());
    }
    // The scripted bot server; `statusDelayMs` holds back every status reply.
    void startScripted(int statusDelayMs = 0, int otherDelayMs = 0)
    {
        m_clock.start();
        m_fake->setHandler([=, this](const FakeServer::Request &request) {
            FakeServer::Reply reply;
            reply.headers = {{"Content-Type", "application/json"}};
            if (request.path == "/bot_velora/status") {
                m_statusTimes.append(m_clock.elapsed());
                if (m_onStatus)
                    m_onStatus();
                reply.body = R"({"connection_state":"connected","phone_number":"573000000000"})";
                reply.delayMs = statusDelayMs;
            } else if (request.path == "/bot_velora/settings") {
                reply.body = R"({"settings":{}})";
            } else if (request.path == "/bot_velora/bot/toggle") {
                reply.body = R"({"bot_enabled":false,"message":"Bot desactivado"})";
                reply.delayMs = otherDelayMs;
                reply.closeUnanswered = m_toggleUnanswered;
            } else if (request.path == "/bot_velora/bot/whitelist/add") {
                reply.body = R"({"whitelist":["1"],"message":"Número agregado"})";
                reply.delayMs = otherDelayMs;
            } else {
                reply.status = 404;
            }
            return reply;
        });
        QUrl base = m_fake->httpUrl();
        base.setPath(QStringLiteral("/bot_velora"));
        startRoot(base);
    }
    qsizetype requestsTo(const QString &path) const
    {
        qsizetype count = 0;
        for (const FakeServer::Request &request : m_fake->requests())
            count += request.path == path ? 1 : 0;
        return count;
    }

    std::unique_ptr<FakeServer> m_fake;
    std::unique_ptr<MyApp> m_app;
    std::unique_ptr<SnackRecorder> m_snacks;
    QElapsedTimer m_clock;
    QList<qint64> m_statusTimes;      // since the server was scripted, in ms
    std::function<void()> m_onStatus; // as each status request arrives
    bool m_toggleUnanswered = false;  // the toggle's connection closes without a reply
};

void BotControlFaultsTest::init()
{
    m_fake = std::make_unique<FakeServer>();
    QVERIFY(m_fake->listen());
    m_statusTimes.clear();
    m_toggleUnanswered = false;
}

void BotControlFaultsTest::cleanup()
{
    m_snacks.reset();
    m_app.reset();
    SupabaseService::shutdown();
    m_fake.reset();
}

void BotControlFaultsTest::refusedConnections()
{
    // A port that was just free: nothing listens on it.
    quint16 port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    startRoot(QUrl(QStringLiteral("http://127.0.0.1:%1/bot_velora").arg(port)));

    BotControlScreenState section;
    section.setContext(m_app->sections());
    section.setStatusInterval(100);
    section.open();
    QVERIFY(section.loading());
    // The failed settings read ends the busy indicator; the defaults show.
    QTRY_VERIFY(!section.loading());
    QCOMPARE(section.toggleText(), QStringLiteral("Bot Activo"));
    QVERIFY(section.respondToContacts());
    QVERIFY(!section.respondToNonContacts());
    QVERIFY(!section.respondToGroups());
    QCOMPARE(section.whitelist(), QStringList{});
    QCOMPARE(section.blacklist(), QStringList{});
    QCOMPARE(section.connectionText(), QStringLiteral("❌ Desconectado"));
    QCOMPARE(section.connectionColor(), Palette::grey());
    QCOMPARE(section.phoneNumberText(), QStringLiteral("N/A"));
    QCOMPARE(section.messagesProcessedText(), QStringLiteral("0"));
    QCOMPARE(section.connectionAttemptsText(), QStringLiteral("0"));

    // Failed changes: a red message each; the switch keeps its new position, the rest its value.
    section.setRespondToGroups(true);
    section.toggleBot();
    section.setPhoneNumber("573001");
    section.addToWhitelist();
    QVERIFY(m_snacks->waitFor(3));
    for (const SnackRecorder::Message &message : m_snacks->messages()) {
        QVERIFY2(message.text.startsWith("Error: ") && message.text.size() > 7, qPrintable(message.text));
        QCOMPARE(message.background, Palette::red());
        QCOMPARE(message.durationMs, 2000);
    }
    QVERIFY(section.respondToGroups());
    QCOMPARE(section.toggleText(), QStringLiteral("Bot Activo"));
    QCOMPARE(section.phoneNumber(), QStringLiteral("573001"));
    QCOMPARE(section.whitelist(), QStringList{});
    // Status failures, one every 100 ms meanwhile, raise nothing.
    QCOMPARE(m_snacks->messages().size(), 3);
}

void BotControlFaultsTest::statusEveryTwoSeconds()
{
    startScripted();
    BotControlScreenState section;
    section.setContext(m_app->sections());
    section.open();
    QTRY_COMPARE(requestsTo("/bot_velora/settings"), 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_statusTimes.size(), 3, 10000);
    // The first 2 s after opening, then every 2 s: the n-th no sooner than 2n s after opening. A
    // coarse timer may fire up to 5 % early; a busy machine only delays a request, and one that
    // came late does not push back those after it (the timer keeps its beat), so the time
    // between two says nothing.
    for (int i = 0; i < 3; ++i)
        QVERIFY2(m_statusTimes.at(i) >= (i + 1) * 1900, qPrintable(QString::number(m_statusTimes.at(i))));
    QVERIFY(!section.loading());
    QCOMPARE(section.connectionText(), QStringLiteral("✅ Conectado"));
}

void BotControlFaultsTest::atMostThreeStatusRequestsUnderWay()
{
    // Replies come after the time limit: every request stays under way for 1 s.
    startScripted(3000);
    BotControlScreenState section;
    section.setContext(m_app->sections());
    section.setStatusInterval(100);
    section.botClient()->setTimeouts(1000, 10000);
    section.open();
    QTRY_COMPARE_WITH_TIMEOUT(m_statusTimes.size(), 4, 5000);
    // Three went out 100 ms apart; the fourth only once the first had timed out.
    QVERIFY2(m_statusTimes.at(2) - m_statusTimes.at(0) < 900,
             qPrintable(QString::number(m_statusTimes.at(2) - m_statusTimes.at(0))));
    QVERIFY2(m_statusTimes.at(3) - m_statusTimes.at(0) >= 1000,
             qPrintable(QString::number(m_statusTimes.at(3) - m_statusTimes.at(0))));
    QVERIFY(section.loading());
    QCOMPARE(m_snacks->texts(), QStringList{});
}

void BotControlFaultsTest::nothingAfterClose()
{
    // Every reply but the settings' comes late: all are still under way when the section closes.
    startScripted(1000, 1000);
    auto section = std::make_unique<BotControlScreenState>();
    section->setContext(m_app->sections());
    section->setStatusInterval(300);
    section->open();
    section->toggleBot();
    section->setPhoneNumber("1");
    section->addToWhitelist();
    // Closed as the second status request reaches the server, well before the next is due.
    m_onStatus = [&] {
        if (m_statusTimes.size() == 2)
            QTimer::singleShot(0, this, [&] { section.reset(); });
    };
    QTRY_VERIFY(!section);
    QCOMPARE(requestsTo("/bot_velora/bot/toggle"), 1);
    QCOMPARE(requestsTo("/bot_velora/bot/whitelist/add"), 1);
    // The late replies come a second after they were asked for: several status intervals.
    QVERIFY(m_fake->waitForHeldReplies());
    QVERIFY(m_fake->barrier(m_app->client()->network()));
    QCOMPARE(m_statusTimes.size(), 2);
    QCOMPARE(m_snacks->texts(), QStringList{});
    m_onStatus = nullptr;
}

void BotControlFaultsTest::emptyFieldSendsNothing()
{
    startScripted();
    BotControlScreenState section;
    section.setContext(m_app->sections());
    section.setStatusInterval(100);
    section.open();
    section.addToWhitelist();
    section.addToBlacklist();
    QVERIFY(m_snacks->waitFor(2));
    // Requests made after the presses have arrived: so would have any add.
    QTRY_VERIFY(m_statusTimes.size() >= 2);
    QCOMPARE(m_snacks->texts(),
             (QStringList{"Ingresa un número de teléfono", "Ingresa un número de teléfono"}));
    QCOMPARE(m_snacks->messages().at(0).background, Palette::orange());
    QCOMPARE(requestsTo("/bot_velora/bot/whitelist/add") + requestsTo("/bot_velora/bot/blacklist/add"), 0);
}

void BotControlFaultsTest::toggleClosedUnansweredIsSentOnce()
{
    // The server takes the toggle in and closes the connection without a word: sent again, the
    // toggle would flip the bot back while the user reads the error.
    m_toggleUnanswered = true;
    startScripted();
    BotControlScreenState section;
    section.setContext(m_app->sections());
    section.setStatusInterval(100);
    section.open();
    section.toggleBot();
    QVERIFY(m_snacks->waitFor(1));
    QVERIFY(m_fake->barrier(m_app->client()->network()));
    QCOMPARE(requestsTo("/bot_velora/bot/toggle"), 1);
    QCOMPARE(m_snacks->texts(), QStringList{"Error: Connection closed"});
    QCOMPARE(m_snacks->messages().at(0).background, Palette::red());
}

QTEST_MAIN(BotControlFaultsTest)
#include "bot_control_faults_test.moc"
