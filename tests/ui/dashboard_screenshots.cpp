// Screenshots of the dashboard section inside the home shell, against velora-server with the
// demo market: the page at 1280 (4 columns), at 801 to 900 (4 small columns) and 700 (2 columns)
// wide, scrolled under the title bar, the loading view and the error view. Run under a real X server
// (scripts/dashboard_screenshots does, with Xvfb). Usage: dashboard_screenshots OUTPUT_DIR

#include "app/my_app.h"
#include "dashboard/dashboard_service.h"
#include "ui/section_screenshots.h"

#include <QApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VeloraPlugin)

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const auto out = screenshots::outputDir(argc, argv);
    if (!out)
        return 2;
    screenshots::DemoConsole demo;
    if (!demo.start())
        return 1;

    DashboardService *service = demo.console.root()->service<DashboardService>();
    auto settled = [&] {
        return QTest::qWaitFor([&] { return !service->isLoading() && service->stats(); }, 30000);
    };

    bool ok = true;
    {
        const auto shown = SignedInConsole::showView(QSize(1280, 1120));
        if (!shown || !settled())
            return 1;
        QQuickView &view = *shown;
        ok &= screenshots::save(view, out->filePath(QStringLiteral("dashboard_1280.png")), 300);

        view.resize(700, 1400);
        ok &= screenshots::save(view, out->filePath(QStringLiteral("dashboard_700.png")), 300);

        // Just over the breakpoint the four cards beside the rail are at their smallest.
        for (int width : {801, 850, 900}) {
            view.resize(width, 800);
            ok &= screenshots::save(view, out->filePath(QStringLiteral("dashboard_%1.png").arg(width)), 300);
        }

        // Scrolled, the page passes under the title bar, which stays whole.
        for (int width : {1280, 700}) {
            view.resize(width, 700);
            QTest::qWait(300);
            if (QQuickItem *page =
                    view.rootObject()->findChild<QQuickItem *>(QStringLiteral("dashboardPage")))
                page->setProperty("contentY", 240);
            ok &= screenshots::save(
                view, out->filePath(QStringLiteral("dashboard_scrolled_%1.png").arg(width)), 300);
        }

        QObject *state = view.rootObject()->findChild<QObject *>(QStringLiteral("dashboardState"));
        if (!state)
            return 1;
        view.resize(1280, 800);
        QMetaObject::invokeMethod(state, "reload");
        ok &= screenshots::save(view, out->filePath(QStringLiteral("dashboard_loading.png")), 300);
        settled();

        // With the backend gone, the next load fails and the section shows why.
        demo.server.stop();
        QMetaObject::invokeMethod(state, "reload");
        ok &= QTest::qWaitFor([&] { return !service->isLoading(); }, 30000);
        ok &= screenshots::save(view, out->filePath(QStringLiteral("dashboard_error.png")), 300);
    }
    return ok ? 0 : 1;
}
