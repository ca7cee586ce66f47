#include "bot/bot_control_screen.h"
#include "common/palette.h"
#include "support/console_fixture.h"
#include "support/finished_replies.h"

#include <QTest>
#include <memory>

// The bot control section against velora-server's bot API: what it shows on opening, the
// on/off button, the response types and both lists, and everything still there after the
// server restarts.
class BotControlTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void opensOnTheBotsState();
    void changesSurviveRestart();

private:
    // A section opened as the home shell opens it, polling fast so a test need not wait 2 s.
    std::unique_ptr<BotControlScreenState> openSection()
    {
        auto state = std::make_unique<BotControlScreenState>();
        state->setContext(m_console->context());
        state->setStatusInterval(100);
        state->open();
        return state;
    }
    // Waits for the next message and returns it as "colour text".
    QString nextMessage()
    {
        const qsizetype seen = m_seen++;
        if (!m_console->snacks->waitFor(int(seen + 1)))
            return QStringLiteral("(no message)");
        const SnackRecorder::Message &message = m_console->snacks->messages().at(seen);
        const QString colour = message.background == Palette::green() ? "green"
                               : message.background == Palette::red() ? "red"
                                                                      : message.background.name();
        return colour + ' ' + message.text;
    }

    std::unique_ptr<ConsoleFixture> m_console;
    qsizetype m_seen = 0;
};

void BotControlTest::init()
{
    // The bot API answers the signed-in admin's token.
    m_console = std::make_unique<ConsoleFixture>();
    QVERIFY(m_console->start());
    m_seen = 0;
}

void BotControlTest::cleanup()
{
    m_console.reset();
}

void BotControlTest::opensOnTheBotsState()
{
    auto section = openSection();
    QVERIFY(section->loading());
    QTRY_VERIFY(!section->loading());
    QCOMPARE(section->connectionText(), QStringLiteral("✅ Conectado"));
    QCOMPARE(section->connectionColor(), Palette::green());
    QVERIFY(!section->phoneNumberText().isEmpty());
    QCOMPARE(section->messagesProcessedText(), QStringLiteral("0"));
    QCOMPARE(section->connectionAttemptsText(), QStringLiteral("1"));
    // A fresh bot server has the defaults.
    QCOMPARE(section->toggleText(), QStringLiteral("Bot Activo"));
    QCOMPARE(section->toggleColor(), Palette::green());
    QVERIFY(section->respondToContacts());
    QVERIFY(!section->respondToNonContacts());
    QVERIFY(!section->respondToGroups());
    QCOMPARE(section->whitelist(), QStringList{});
    QCOMPARE(section->blacklist(), QStringList{});
    // A few more status replies, each taken in without a message.
    FinishedReplies replies(m_console->client()->network());
    QVERIFY(replies.waitFor(3));
    QCOMPARE(m_console->snacks->texts(), QStringList{});
}

void BotControlTest::changesSurviveRestart()
{
    auto section = openSection();
    QTRY_VERIFY(!section->loading());

    section->toggleBot();
    QCOMPARE(nextMessage(), QStringLiteral("green Bot desactivado"));
    QCOMPARE(section->toggleText(), QStringLiteral("Bot Inactivo"));
    QCOMPARE(section->toggleColor(), Palette::red());
    section->toggleBot();
    QCOMPARE(nextMessage(), QStringLiteral("green Bot activado"));
    QCOMPARE(section->toggleText(), QStringLiteral("Bot Activo"));
    section->toggleBot();
    QCOMPARE(nextMessage(), QStringLiteral("green Bot desactivado"));

    section->setRespondToContacts(false);
    QCOMPARE(nextMessage(), QStringLiteral("green Configuración actualizada"));
    section->setRespondToGroups(true);
    QCOMPARE(nextMessage(), QStringLiteral("green Configuración actualizada"));
    section->setRespondToNonContacts(true);
    QCOMPARE(nextMessage(), QStringLiteral("green Configuración actualizada"));
    section->setRespondToNonContacts(false);
    QCOMPARE(nextMessage(), QStringLiteral("green Configuración actualizada"));

    // Numbers go as typed, untrimmed.
    for (const char *number : {"573001", " 573002", "573003"}) {
        section->setPhoneNumber(QString::fromLatin1(number));
        section->addToWhitelist();
        QCOMPARE(nextMessage(), QStringLiteral("green Número agregado a la lista blanca"));
        QCOMPARE(section->phoneNumber(), QString());
    }
    section->setPhoneNumber("1800");
    section->addToBlacklist();
    QCOMPARE(nextMessage(), QStringLiteral("green Número agregado a la lista negra"));
    section->setPhoneNumber("1900");
    section->addToBlacklist();
    QCOMPARE(nextMessage(), QStringLiteral("green Número agregado a la lista negra"));
    QCOMPARE(section->whitelist(), (QStringList{"573001", " 573002", "573003"}));
    QCOMPARE(section->blacklist(), (QStringList{"1800", "1900"}));

    // A remove leaves the field as it is.
    section->setPhoneNumber("57");
    section->removeFromWhitelist("573001");
    QCOMPARE(nextMessage(), QStringLiteral("green Removido de lista blanca"));
    section->removeFromBlacklist("1800");
    QCOMPARE(nextMessage(), QStringLiteral("green Removido de lista negra"));
    QCOMPARE(section->phoneNumber(), QStringLiteral("57"));
    QCOMPARE(section->whitelist(), (QStringList{" 573002", "573003"}));
    QCOMPARE(section->blacklist(), QStringList{"1900"});

    // The bot server refuses a number already listed (404): nothing changes, nothing is shown.
    section->setPhoneNumber("573003");
    section->addToWhitelist();
    section->toggleBot(); // a request behind it, to know the first has been answered
    QCOMPARE(nextMessage(), QStringLiteral("green Bot activado"));
    QCOMPARE(section->phoneNumber(), QStringLiteral("573003"));
    QCOMPARE(section->whitelist(), (QStringList{" 573002", "573003"}));
    section->toggleBot();
    QCOMPARE(nextMessage(), QStringLiteral("green Bot desactivado"));

    section.reset();
    QVERIFY(m_console->server().restart(m_console->server().server().port()));

    section = openSection();
    QTRY_VERIFY(!section->loading());
    QTRY_COMPARE(section->toggleText(), QStringLiteral("Bot Inactivo"));
    QVERIFY(!section->respondToContacts());
    QVERIFY(!section->respondToNonContacts());
    QVERIFY(section->respondToGroups());
    QCOMPARE(section->whitelist(), (QStringList{" 573002", "573003"}));
    QCOMPARE(section->blacklist(), QStringList{"1900"});
    // Each start of the bot server is a connection attempt.
    QTRY_COMPARE(section->connectionAttemptsText(), QStringLiteral("2"));
}

QTEST_MAIN(BotControlTest)
#include "bot_control_test.moc"
