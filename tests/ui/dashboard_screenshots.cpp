// Screenshots of the dashboard section inside the home shell, against velora-server with the
// demo market: the page at 1280 (4 columns) and 700 (2 columns) wide, the loading view and
// the error view. Run under a real X server (scripts/dashboard_screenshots does, with Xvfb).
// Usage: dashboard_screenshots OUTPUT_DIR

#include "app/console_startup.h"
#include "app/my_app.h"
#include "app/supabase_service.h"
#include "backend/session_store.h"
#include "backend/supabase_client.h"
#include "dashboard/dashboard_service.h"
#include "support/test_server.h"

#include <QApplication>
#include <QDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>
#include <optional>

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
    SupabaseService::initialize(QUrl(server.baseUrl()), server.anonKey(),
                                std::make_unique<MemorySessionStore>());
    AppSettings settings = AppSettings::load(QStringLiteral("/nonexistent/admin.ini")).value();
    settings.backendUrl = QUrl(server.baseUrl());
    settings.anonKey = server.anonKey();
    auto root = std::make_unique<MyApp>(settings, SupabaseService::client());
    std::optional<Result<AuthSession>> signedIn;
    SupabaseService::client()->signInWithPassword(
        kEmail, kPassword, &app, [&](Result<AuthSession> r) { signedIn.emplace(std::move(r)); });
    if (!QTest::qWaitFor([&] { return signedIn.has_value(); }, 20000) || !signedIn->ok())
        return 1;

    DashboardService *service = root->service<DashboardService>();
    auto settled = [&] {
        return QTest::qWaitFor([&] { return !service->isLoading() && service->stats(); }, 30000);
    };

    bool ok = true;
    {
        QQuickView view;
        view.engine()->addImportPath(QStringLiteral("qrc:/"));
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(1280, 1120);
        view.setSource(QUrl(QStringLiteral("qrc:/Velora/app/HomeScreen.qml")));
        view.show();
        if (!QTest::qWaitForWindowExposed(&view) || !settled())
            return 1;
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
    root.reset();
    SupabaseService::shutdown();
    return ok ? 0 : 1;
}
