// Screenshots of the delivery tracking section inside the home shell, against velora-server with
// the demo market: at 1280 and at 700 wide (the chip row scrolled to its end), and one chip
// chosen. Run under a real X server (scripts/deliveries_screenshots does, with Xvfb).
// Usage: deliveries_screenshots OUTPUT_DIR

#include "app/home_screen_state.h"
#include "app/my_app.h"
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

    bool ok = true;
    {
        const auto shown = SignedInConsole::showView(QSize(1280, 900));
        if (!shown)
            return 1;
        QQuickView &view = *shown;
        auto *home = view.rootObject()->findChild<HomeScreenState *>();
        if (!home)
            return 1;
        home->select(3);
        QObject *state = nullptr;
        const auto settled = [&] {
            return QTest::qWaitFor(
                [&] {
                    state = view.rootObject()->findChild<QObject *>(QStringLiteral("deliveryTrackingState"));
                    return state && !state->property("loading").toBool();
                },
                30000);
        };
        if (!settled())
            return 1;
        ok &= screenshots::save(view, out->filePath(QStringLiteral("deliveries_1280.png")));

        view.resize(700, 1000);
        QTest::qWait(200);
        if (auto *chips = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("filterChips"))) {
            const qreal end = chips->property("contentWidth").toReal() - chips->width();
            chips->setProperty("contentX", qMax<qreal>(0, end));
        }
        ok &= screenshots::save(view, out->filePath(QStringLiteral("deliveries_700.png")));

        view.resize(1280, 900);
        QMetaObject::invokeMethod(state, "chooseFilter", Q_ARG(QString, QStringLiteral("en_camino")));
        settled();
        ok &= screenshots::save(view, out->filePath(QStringLiteral("deliveries_en_camino_1280.png")));
    }
    return ok ? 0 : 1;
}
