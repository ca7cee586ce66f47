// Screenshots of the dashboard section inside the home shell, against velora-server with the
// demo market: the page at 1280 (4 columns), at 801 to 900 (4 small columns) and 700 (2 columns)
// wide, scrolled under the title bar, the report of the period (its PDF as an image), the loading
// view and the error view. Run under a real X server (scripts/dashboard_screenshots does, with
// Xvfb). Usage: dashboard_screenshots OUTPUT_DIR

#include "app/my_app.h"
#include "common/section_context.h"
#include "dashboard/dashboard_service.h"
#include "ui/section_screenshots.h"

#include <QFile>
#include <QProcess>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VeloraPlugin)

int main(int argc, char *argv[])
{
    return screenshots::run(argc, argv, [](const QDir &out) {
        screenshots::DemoConsole demo;
        if (!demo.start(QSize(1280, 1120)))
            return false;

        DashboardService *service = demo.console.root()->sections()->shared<DashboardService>();
        auto settled = [&] {
            return QTest::qWaitFor([&] { return !service->isLoading() && service->stats(); }, 30000);
        };

        if (!settled())
            return false;
        screenshots::Shots shots(*demo.view, out);
        bool ok = shots.save(QStringLiteral("dashboard_1280.png"));

        ok &= shots.resize(700, 1400);
        ok &= shots.save(QStringLiteral("dashboard_700.png"));

        // Just over the breakpoint the four cards beside the rail are at their smallest.
        for (int width : {801, 850, 900}) {
            ok &= shots.resize(width, 800);
            ok &= shots.save(QStringLiteral("dashboard_%1.png").arg(width));
        }

        // Scrolled, the page passes under the title bar, which stays whole.
        for (int width : {1280, 700}) {
            ok &= shots.resize(width, 700);
            if (auto *page = shots.find<QQuickItem>(QStringLiteral("dashboardPage")))
                page->setProperty("contentY", 240);
            ok &= shots.save(QStringLiteral("dashboard_scrolled_%1.png").arg(width));
        }

        QObject *state = shots.find(QStringLiteral("dashboardState"));
        if (!state)
            return false;
        // The period's report as PDF, and its page as an image to look at.
        const QString report = out.filePath(QStringLiteral("dashboard_report.pdf"));
        QMetaObject::invokeMethod(state, "exportPdf", Q_ARG(QUrl, QUrl::fromLocalFile(report)));
        ok &= QFile::exists(report) &&
              QProcess::execute(QStringLiteral("pdftoppm"),
                                {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("96"),
                                 QStringLiteral("-singlefile"), report,
                                 out.filePath(QStringLiteral("dashboard_report"))}) == 0;
        QFile::remove(report);

        ok &= shots.resize(1280, 800);
        QMetaObject::invokeMethod(state, "reload");
        ok &= shots.save(QStringLiteral("dashboard_loading.png"));
        settled();

        // With the backend gone, the next load fails and the section shows why.
        demo.server.stop();
        QMetaObject::invokeMethod(state, "reload");
        ok &= QTest::qWaitFor([&] { return !service->isLoading(); }, 30000);
        ok &= shots.save(QStringLiteral("dashboard_error.png"));
        return ok;
    });
}
