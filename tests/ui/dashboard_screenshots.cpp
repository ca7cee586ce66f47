// Screenshots of the dashboard section inside the home shell, against velora-server with the
// demo market: the page at 1280 (4 columns) and 700 (2 columns) wide, the loading view and
// the error view. Run under a real X server (scripts/dashboard_screenshots does, with Xvfb).
// Usage: dashboard_screenshots OUTPUT_DIR

#include "app/console_startup.h"
#include "app/my_app.h"
#include "dashboard/dashboard_service.h"
#include "support/test_server.h"
#include "ui/signed_in_console.h"

#include <QApplication>
#include <QDir>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(VeloraPlugin)

namespace {

const QString kEmail = QStringLiteral("admin@velora.demo");
const QString kPassword = QStringLiteral("demo password");

bool save(QQuickView &view, const QString &path)
{
    QTest::qWait(300); // let the charts and the spinner settle into a frame
    const bool saved = view.grabWindow().save(path);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: dashboard_screenshots OUTPUT_DIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(out.path());
    ConsoleStartup::prepareToolkit();

    TestServer server;
    if (!server.start([](vserver::ServerConfig &config) {
            config.seed = QStringLiteral("demo");
            config.adminEmail = kEmail;
            config.adminPassword = kPassword;
        }))
        return 1;
    SignedInConsole console;
    if (!console.start(server.baseUrl(), server.anonKey(), kEmail, kPassword))
        return 1;

    DashboardService *service = console.root()->service<DashboardService>();
    auto settled = [&] {
        return QTest::qWaitFor([&] { return !service->isLoading() && service->stats(); }, 30000);
    };

    bool ok = true;
    {
        const auto shown = SignedInConsole::showView(QSize(1280, 1120));
        if (!shown || !settled())
            return 1;
        QQuickView &view = *shown;
        ok &= save(view, out.filePath(QStringLiteral("dashboard_1280.png")));

        view.resize(700, 1400);
        ok &= save(view, out.filePath(QStringLiteral("dashboard_700.png")));

        QObject *state = view.rootObject()->findChild<QObject *>(QStringLiteral("dashboardState"));
        if (!state)
            return 1;
        view.resize(1280, 800);
        QMetaObject::invokeMethod(state, "reload");
        ok &= save(view, out.filePath(QStringLiteral("dashboard_loading.png")));
        settled();

        // With the backend gone, the next load fails and the section shows why.
        server.stop();
        QMetaObject::invokeMethod(state, "reload");
        ok &= QTest::qWaitFor([&] { return !service->isLoading(); }, 30000);
        ok &= save(view, out.filePath(QStringLiteral("dashboard_error.png")));
    }
    return ok ? 0 : 1;
}
