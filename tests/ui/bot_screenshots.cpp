// Screenshots of the bot control section inside the home shell, against velora-server with the
// demo market: the busy ring while the first status is awaited, the cards at 1280 and 700 wide,
// numbers on both lists with the message of the last add, the 700-wide page scrolled to its
// lists, the bot switched off; then, with the bot server refusing connections, the defaults
// and the red message of a failed switch. Run under a real X server (scripts/bot_screenshots
// does, with Xvfb). Usage: bot_screenshots OUTPUT_DIR

#include "app/home_screen_state.h"
#include "app/my_app.h"
#include "app/snack_queue.h"
#include "bot/bot_control_screen.h"
#include "ui/section_screenshots.h"

#include <QApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QTcpServer>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VeloraPlugin)

namespace {

class Shots {
public:
    Shots(QQuickView &view, const QDir &out)
        : m_view(view)
        , m_out(out)
    {
    }

    BotControlScreenState *state() const
    {
        return m_view.rootObject()->findChild<BotControlScreenState *>(QStringLiteral("botControlState"));
    }

    bool open()
    {
        auto *home = m_view.rootObject()->findChild<HomeScreenState *>();
        if (!home)
            return false;
        home->select(7);
        return QTest::qWaitFor([&] { return state() != nullptr; }, 10000);
    }

    bool settled() const
    {
        return QTest::qWaitFor([&] { return !state()->loading(); }, 30000);
    }

    // Waits for the message and for the previous ones to have gone.
    bool snack(const QString &text)
    {
        SnackQueue *snacks = MyApp::instance()->snacks();
        const bool ok = QTest::qWaitFor([&] { return snacks->text() == text; }, 15000);
        QTest::qWait(300); // the bar fades in
        return ok;
    }

    void resize(int width, int height)
    {
        m_view.resize(width, height);
        QTest::qWait(200);
    }

    // To the page's end, or back to its top.
    void scroll(bool toEnd)
    {
        if (auto *page = m_view.rootObject()->findChild<QQuickItem *>(QStringLiteral("botPage"))) {
            const qreal end = page->property("contentHeight").toReal() - page->height();
            page->setProperty("contentY", toEnd ? qMax<qreal>(0, end) : 0);
        }
    }

    bool save(const QString &name, int settleMs = 400)
    {
        return screenshots::save(m_view, m_out.filePath(name), settleMs);
    }

private:
    QQuickView &m_view;
    QDir m_out;
};

bool demoBot(const QDir &out)
{
    screenshots::DemoConsole demo;
    if (!demo.start())
        return false;
    const auto view = screenshots::showShellWithSnacks(QSize(1280, 900));
    if (!view)
        return false;
    Shots shots(*view, out);
    if (!shots.open())
        return false;
    // The first status is asked for 2 s after opening: until then the ring turns.
    bool ok = shots.save(QStringLiteral("bot_loading_1280.png"), 300);
    ok &= shots.settled();
    ok &= shots.save(QStringLiteral("bot_1280.png"));
    shots.resize(700, 1000);
    ok &= shots.save(QStringLiteral("bot_700.png"));
    shots.resize(1280, 900);

    BotControlScreenState *bot = shots.state();
    for (const char *number : {"573001112233", "573004445566"}) {
        bot->setPhoneNumber(QString::fromLatin1(number));
        bot->addToWhitelist();
        ok &= shots.snack(QStringLiteral("Número agregado a la lista blanca"));
    }
    bot->setPhoneNumber(QStringLiteral("18005550100"));
    bot->addToBlacklist();
    ok &= shots.snack(QStringLiteral("Número agregado a la lista negra"));
    ok &= shots.save(QStringLiteral("bot_lists_1280.png"));
    shots.resize(700, 1000);
    shots.scroll(true);
    ok &= shots.save(QStringLiteral("bot_lists_700.png"));
    shots.resize(1280, 900);
    shots.scroll(false);

    bot->toggleBot();
    bot->setRespondToGroups(true);
    ok &= shots.snack(QStringLiteral("Configuración actualizada"));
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
    Shots shots(*view, out);
    if (!shots.open())
        return false;
    bool ok = shots.settled();
    shots.state()->setRespondToGroups(true);
    ok &= QTest::qWaitFor([&] { return MyApp::instance()->snacks()->text().startsWith("Error: "); }, 15000);
    QTest::qWait(300);
    ok &= shots.save(QStringLiteral("bot_refused_1280.png"));
    shots.resize(700, 1000);
    ok &= shots.save(QStringLiteral("bot_refused_700.png"));
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const auto out = screenshots::outputDir(argc, argv);
    if (!out)
        return 2;
    const bool ok = demoBot(*out) && refusedBot(*out);
    return ok ? 0 : 1;
}
