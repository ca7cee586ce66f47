#pragma once

// What the sections' screenshot drivers share: the output folder from the command line, the
// demo market served in process with its admin signed in, the home shell showing a section, and
// saving a frame once the window has come to rest.

#include "app/console_startup.h"
#include "app/my_app.h"
#include "common/snack_queue.h"
#include "support/test_server.h"
#include "ui/signed_in_console.h"
#include "ui/window_rest.h"

#include <QApplication>
#include <QDir>
#include <QQuickView>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest/quicktest.h>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

namespace screenshots {

inline const QString demoEmail = QStringLiteral("admin@velora.demo");
inline const QString demoPassword = QStringLiteral("demo password");

// The folder named by the only argument, created; none (after a usage line) without one.
inline std::optional<QDir> outputDir(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return std::nullopt;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(out.path());
    ConsoleStartup::prepareToolkit();
    return out;
}

// A driver's main: the application, the output folder, and whether `shoot` saved everything as
// the exit code.
inline int run(int argc, char *argv[], const std::function<bool(const QDir &out)> &shoot)
{
    QApplication app(argc, argv);
    const auto out = outputDir(argc, argv);
    if (!out)
        return 2;
    return shoot(*out) ? 0 : 1;
}

inline bool startDemoServer(TestServer &server)
{
    return server.start([](vserver::ServerConfig &config) {
        config.seed = QStringLiteral("demo");
        config.adminEmail = demoEmail;
        config.adminPassword = demoPassword;
    });
}

// The home shell with the application's snack bar over it, as the window shows them.
inline std::unique_ptr<QQuickView> showShellWithSnacks(const QSize &size)
{
    return qmlwindow::showSource(
        qmlwindow::withSnackBar("HomeScreen { id: home; anchors.fill: parent }", {}, "home.snackClearance"),
        [&](const QUrl &url) { return SignedInConsole::showView(size, url); });
}

// velora-server with the demo market, the console signed in to it as its admin and, given a
// size, a window of its home shell (alone, or with the snack bar over it).
struct DemoConsole {
    enum Shell { Plain, WithSnackBar };

    TestServer server;
    SignedInConsole console;
    std::unique_ptr<QQuickView> view; // goes before the console it shows

    bool start(const QSize &windowSize = {}, Shell shell = Plain)
    {
        if (!startDemoServer(server) ||
            !console.start(server.baseUrl(), server.anonKey(), demoEmail, demoPassword))
            return false;
        if (windowSize.isEmpty())
            return true;
        view =
            shell == WithSnackBar ? showShellWithSnacks(windowSize) : SignedInConsole::showView(windowSize);
        return view != nullptr;
    }
};

// What the window shows now, spinners mid-turn and all.
inline bool saveNow(QQuickWindow &window, const QString &path)
{
    const bool saved = window.grabWindow().save(path);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

// Once the window has come to rest: layouts placed, popups open, messages faded in.
inline bool save(QQuickWindow &window, const QString &path)
{
    const bool rested = windowrest::wait(window);
    return saveNow(window, path) && rested;
}

// A window of the home shell and the pictures of its sections.
class Shots {
public:
    Shots(QQuickView &view, QDir out)
        : m_view(view)
        , m_out(std::move(out))
    {
    }

    QQuickView &view() const { return m_view; }

    template<typename T = QObject> T *find(const QString &name) const
    {
        return m_view.rootObject()->findChild<T *>(name);
    }

    // Chooses the section at `index` and waits for its state object of that name.
    template<typename State = QObject> State *open(int index, const QString &stateName)
    {
        HomeScreenState *home = SignedInConsole::home(m_view);
        if (!home)
            return nullptr;
        home->select(index);
        State *state = nullptr;
        (void)QTest::qWaitFor([&] { return (state = find<State>(stateName)) != nullptr; }, 10000);
        return state;
    }

    // Until the message bar shows a text that begins with `start`, faded in.
    bool waitForSnack(const QString &start)
    {
        SnackQueue *snacks = MyApp::instance()->snacks();
        return QTest::qWaitFor([&] { return snacks->showing() && snacks->text().startsWith(start); },
                               15000) &&
               windowrest::wait(m_view);
    }

    bool resize(int width, int height) { return windowrest::resize(m_view, width, height); }
    bool save(const QString &file) { return screenshots::save(m_view, m_out.filePath(file)); }
    bool saveNow(const QString &file) { return screenshots::saveNow(m_view, m_out.filePath(file)); }

    // At 1280 and at 700 wide, then back at 1280.
    bool saveBoth(const QString &stem)
    {
        bool ok = save(stem + QStringLiteral("_1280.png"));
        ok &= resize(700, 1000);
        ok &= save(stem + QStringLiteral("_700.png"));
        ok &= resize(1280, 900);
        return ok;
    }

private:
    QQuickView &m_view;
    QDir m_out;
};

// One section in the home shell, with the application's snack bar above it and above its
// dialogs, as the window shows them; its state object, and the pictures of it. A driver's own
// helper derives from it and adds the section's actions.
template<typename State> class SectionShell {
public:
    // Shows the shell, chooses the section at `index` and waits for its state of that name.
    bool open(const QDir &out, int index, const QString &stateName)
    {
        m_view = showShellWithSnacks(QSize(1280, 900));
        if (!m_view)
            return false;
        m_stateName = stateName;
        shots.emplace(*m_view, out);
        return shots->template open<State>(index, stateName) != nullptr;
    }

    // Ends the window, before whatever it shows goes.
    void close()
    {
        shots.reset();
        m_view.reset();
    }

    State *state() const { return shots->template find<State>(m_stateName); }
    // Until the section's read has ended.
    bool settled() const
    {
        return QTest::qWaitFor([&] { return !state()->loading(); }, 30000);
    }

    std::optional<Shots> shots;

protected:
    QQuickView &view() const { return *m_view; }

private:
    std::unique_ptr<QQuickView> m_view;
    QString m_stateName;
};

} // namespace screenshots
