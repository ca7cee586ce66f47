// Screenshots of the bot control section inside the home shell, against velora-server with the
// demo market: the busy ring while the first status is awaited, the cards at 1280 and 700 wide,
// numbers on both lists with the message of the last add, the 700-wide page scrolled to its
// lists, the bot switched off; then, with the bot server refusing connections, the defaults
// and the red message of a failed switch. Run under a real X server (scripts/bot_screenshots
// does, with Xvfb). Usage: bot_screenshots OUTPUT_DIR

#include "bot/bot_control_screen.h"
#include "ui/section_screenshots.h"

#include <QQuickItem>
#include <QQuickView>
#include <QTcpServer>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VeloraPlugin)

namespace {

constexpr int botSection = 7;

// To the page's end, or back to its top.
void scroll(screenshots::Shots &shots, bool toEnd)
{
    if (auto *page = shots.find<QQuickItem>(QStringLiteral("botPage"))) {
        const qreal end = page->property("contentHeight").toReal() - page->height();
        page->setProperty("contentY", toEnd ? qMax<qreal>(0, end) : 0);
    }
}

bool demoBot(const QDir &out)
{
    screenshots::DemoConsole demo;
    if (!demo.start(QSize(1280, 900), screenshots::DemoConsole::WithSnackBar))
        return false;
    screenshots::Shots shots(*demo.view, out);
    BotControlScreenState *bot =
        shots.open<BotControlScreenState>(botSection, QStringLiteral("botControlState"));
    if (!bot)
        return false;
    const auto settled = [&] { return QTest::qWaitFor([&] { return !bot->loading(); }, 30000); };
    // The first status is asked for 2 s after opening: until then the ring turns.
    bool ok = shots.save(QStringLiteral("bot_loading_1280.png"));
    ok &= settled();
    ok &= shots.save(QStringLiteral("bot_1280.png"));
    ok &= shots.resize(700, 1000);
    ok &= shots.save(QStringLiteral("bot_700.png"));
    ok &= shots.resize(1280, 900);

    for (const char *number : {"573001112233", "573004445566"}) {
        bot->setPhoneNumber(QString::fromLatin1(number));
        bot->addToWhitelist();
        ok &= shots.waitForSnack(QStringLiteral("Número agregado a la lista blanca"));
    }
    bot->setPhoneNumber(QStringLiteral("18005550100"));
    bot->addToBlacklist();
    ok &= shots.waitForSnack(QStringLiteral("Número agregado a la lista negra"));
    ok &= shots.save(QStringLiteral("bot_lists_1280.png"));
    ok &= shots.resize(700, 1000);
    scroll(shots, true);
    ok &= shots.save(QStringLiteral("bot_lists_700.png"));
    ok &= shots.resize(1280, 900);
    scroll(shots, false);

    bot->toggleBot();
    bot->setRespondToGroups(true);
    ok &= shots.waitForSnack(QStringLiteral("Configuración actualizada"));
    ok &= shots.save(QStringLiteral("bot_off_1280.png"));
    return ok;
}

bool refusedBot(const QDir &out)
{
    TestServer server;
    if (!screenshots::startDemoServer(server))
        return false;
    // A port that was just free: nothing listens on it.
    quint16 port = 0;
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost))
            return false;
        port = probe.serverPort();
    }
    SignedInConsole console;
    if (!console.start(server.baseUrl(), server.anonKey(), screenshots::demoEmail, screenshots::demoPassword,
                       QUrl(QStringLiteral("http://127.0.0.1:%1/bot_velora").arg(port))))
        return false;

    const auto view = screenshots::showShellWithSnacks(QSize(1280, 900));
    if (!view)
        return false;
    screenshots::Shots shots(*view, out);
    BotControlScreenState *bot =
        shots.open<BotControlScreenState>(botSection, QStringLiteral("botControlState"));
    if (!bot)
        return false;
    bool ok = QTest::qWaitFor([&] { return !bot->loading(); }, 30000);
    bot->setRespondToGroups(true);
    ok &= shots.waitForSnack(QStringLiteral("Error: "));
    ok &= shots.save(QStringLiteral("bot_refused_1280.png"));
    ok &= shots.resize(700, 1000);
    ok &= shots.save(QStringLiteral("bot_refused_700.png"));
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    return screenshots::run(argc, argv, [](const QDir &out) { return demoBot(out) && refusedBot(out); });
}
