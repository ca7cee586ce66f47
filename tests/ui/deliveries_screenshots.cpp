// Screenshots of the delivery tracking section inside the home shell, against velora-server with
// the demo market: at 1280 and at 700 wide (the chip row scrolled to its end), and one chip
// chosen. Run under a real X server (scripts/deliveries_screenshots does, with Xvfb).
// Usage: deliveries_screenshots OUTPUT_DIR

#include "ui/section_screenshots.h"

#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VeloraPlugin)

int main(int argc, char *argv[])
{
    return screenshots::run(argc, argv, [](const QDir &out) {
        screenshots::DemoConsole demo;
        if (!demo.start(QSize(1280, 900)))
            return false;
        screenshots::Shots shots(*demo.view, out);
        QObject *state = shots.open(3, QStringLiteral("deliveryTrackingState"));
        const auto settled = [&] {
            return QTest::qWaitFor([&] { return !state->property("loading").toBool(); }, 30000);
        };
        if (!state || !settled())
            return false;
        bool ok = shots.save(QStringLiteral("deliveries_1280.png"));

        ok &= shots.resize(700, 1000);
        if (auto *chips = shots.find<QQuickItem>(QStringLiteral("filterChips"))) {
            const qreal end = chips->property("contentWidth").toReal() - chips->width();
            chips->setProperty("contentX", qMax<qreal>(0, end));
        }
        ok &= shots.save(QStringLiteral("deliveries_700.png"));

        ok &= shots.resize(1280, 900);
        QMetaObject::invokeMethod(state, "chooseFilter", Q_ARG(QString, QStringLiteral("en_camino")));
        ok &= settled();
        ok &= shots.save(QStringLiteral("deliveries_en_camino_1280.png"));
        return ok;
    });
}
