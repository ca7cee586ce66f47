#pragma once

// What the sections' screenshot drivers share: the output folder from the command line, the
// demo market served in process with its admin signed in, and saving a settled frame.

#include "app/console_startup.h"
#include "support/test_server.h"
#include "ui/signed_in_console.h"

#include <QDir>
#include <QFile>
#include <QQuickView>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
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

inline bool startDemoServer(TestServer &server)
{
    return server.start([](vserver::ServerConfig &config) {
        config.seed = QStringLiteral("demo");
        config.adminEmail = demoEmail;
        config.adminPassword = demoPassword;
    });
}

// velora-server with the demo market and the console signed in to it as its admin.
struct DemoConsole {
    TestServer server;
    SignedInConsole console;

    bool start()
    {
        return startDemoServer(server) &&
               console.start(server.baseUrl(), server.anonKey(), demoEmail, demoPassword);
    }
};

// The home shell with the application's snack bar over it, as the window shows them.
inline std::unique_ptr<QQuickView> showShellWithSnacks(const QSize &size)
{
    // Read once, as the view is made: the folder may go with this function.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("Shell.qml")));
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly))
        return nullptr;
    file.write("import QtQuick\nimport Velora\nItem {\n"
               "    HomeScreen { anchors.fill: parent }\n"
               "    SnackBar { anchors.left: parent.left; anchors.right: parent.right;"
               " anchors.bottom: parent.bottom }\n}\n");
    file.close();
    return SignedInConsole::showView(size, QUrl::fromLocalFile(file.fileName()));
}

// `settleMs` lets the layout, spinners and popups settle into a frame first.
inline bool save(QQuickWindow &window, const QString &path, int settleMs = 400)
{
    QTest::qWait(settleMs);
    const bool saved = window.grabWindow().save(path);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

} // namespace screenshots
