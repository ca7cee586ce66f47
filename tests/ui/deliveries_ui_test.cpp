/*
 * Drives the delivery tracking screen in a real window while a scripted server answers its
 * requests. Before each test a fresh console and server are started with no rows; a test fills
 * m_rows if it needs cards, then calls showScreen, which loads the screen's QML file on the
 * console's sections. From there the tests look items up by name, compare their texts and
 * properties, and read the server's request log to see which query a chip caused. Loading is
 * asynchronous, so each test waits for the list or the empty text before it compares anything.
 */
#include "app/console_startup.h"
#include "app/my_app.h"
#include "common/palette.h"
#include "support/fake_server.h"
#include "ui/accessibility_audit.h"
#include "ui/qml_window.h"
#include "ui/scripted_console.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <memory>

Q_IMPORT_QML_PLUGIN(VeloraPlugin)

// The delivery tracking section in a window against a scripted backend: what the cards, chips
// and counters show, the empty text, and the controls reached by keyboard.
class DeliveriesUiTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void cardsCountersAndFallbacks();
    void emptyListAndChipChoice();
    void keyboardReachesEveryControl();

private:
    QQuickItem *showScreen(int width = 1280, int height = 800);
    QList<QQuickItem *> findAll(const QString &name) const
    {
        return qmlwindow::itemsNamed(m_view ? m_view->rootObject() : nullptr, name);
    }
    QQuickItem *find(const QString &name) const
    {
        const QList<QQuickItem *> found = findAll(name);
        return found.isEmpty() ? nullptr : found.first();
    }
    // The texts of every item of that name, in the order of the cards.
    QStringList texts(const QString &name) const
    {
        QList<QQuickItem *> items = findAll(name);
        // The lookup promises no visual order, so sorting by position is what makes entry i belong
        // to the i-th card from the top.
        qmlwindow::sortTopToBottom(items);
        QStringList list;
        for (QQuickItem *item : items)
            list.append(item->property("text").toString());
        return list;
    }
    QString statValue(const QString &counter) const
    {
        // value(0) gives a null pointer when nothing is found, so a missing counter reads as an
        // empty string and fails the comparison instead of crashing.
        QQuickItem *value = qmlwindow::itemsNamed(find(counter), "statValue").value(0);
        return value ? value->property("text").toString() : QString();
    }
    QStringList reads() const
    {
        QStringList list;
        // Oldest first, so last() is the query of the latest load.
        for (const FakeServer::Request &request : m_console->fake().requests()) {
            if (request.path == "/rest/v1/delivery_orders")
                list.append(QString::fromLatin1(request.rawQuery));
        }
        return list;
    }

    std::unique_ptr<ScriptedConsole> m_console;
    QJsonArray m_rows;
    std::unique_ptr<QQuickView> m_view;
};

void DeliveriesUiTest::initTestCase()
{
    ConsoleStartup::prepareToolkit();
}

void DeliveriesUiTest::init()
{
    m_rows = {};
    m_console = std::make_unique<ScriptedConsole>();
    // m_rows is read when a request arrives, not when the server starts: rows set before
    // showScreen are what the first load receives.
    QVERIFY(m_console->start([this](const FakeServer::Request &request) {
        if (request.path == "/rest/v1/delivery_orders")
            return FakeServer::rowsReply(QJsonDocument(m_rows).toJson(QJsonDocument::Compact));
        return FakeServer::Reply{404, {}, {{"Content-Type", "application/json"}}, 0};
    }));
}

void DeliveriesUiTest::cleanup()
{
    // The window goes first, because its QML works on sections that belong to the console's app.
    m_view.reset();
    m_console.reset();
}

QQuickItem *DeliveriesUiTest::showScreen(int width, int height)
{
    m_view = qmlwindow::showSectionFile(QStringLiteral("deliveries/DeliveryTrackingScreen.qml"),
                                        m_console->app()->sections(), width, height);
    return m_view ? m_view->rootObject() : nullptr;
}

void DeliveriesUiTest::cardsCountersAndFallbacks()
{
    m_rows = QJsonArray{
        QJsonObject{{"id", "1"},
                    {"status", "en_camino"},
                    {"customer_name", "Ana Ruiz"},
                    {"customer_phone", "300 111 2233"},
                    {"delivery_address", "Calle 5 # 10-20"}},
        QJsonObject{{"id", "2"}}, // nothing but its id
    };
    QVERIFY(showScreen());
    // The list may not exist yet on the first tries; the null check keeps the retries from
    // dereferencing it.
    QTRY_VERIFY(find("deliveriesList") && find("deliveriesList")->isVisible());
    // Waiting for both cards here lets the comparisons below run once, without retrying.
    QTRY_COMPARE(texts("customer").size(), 2);

    QCOMPARE(texts("statusText"), (QStringList{"EN CAMINO", "DESCONOCIDO"}));
    QCOMPARE(texts("customer"), (QStringList{"Cliente: Ana Ruiz", "Cliente: Desconocido"}));
    QCOMPARE(texts("phone"), (QStringList{"Tel: 300 111 2233", "Tel: -"}));
    QCOMPARE(texts("address"), (QStringList{"Dirección: Calle 5 # 10-20", "Dirección: -"}));
    // Sorted by height in the scene, to match the card order that texts() gives: en_camino first,
    // the row without a status second.
    QList<QQuickItem *> icons = findAll("statusIcon");
    std::sort(icons.begin(), icons.end(), [](QQuickItem *a, QQuickItem *b) {
        return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
    });
    QCOMPARE(icons.at(0)->property("color").value<QColor>(), Palette::orange());
    QCOMPARE(icons.at(1)->property("color").value<QColor>(), Palette::grey());

    // The row without a status counts in the total only: 2 rows, 1 on the way, 0 delivered.
    QCOMPARE(statValue("totalCounter"), QStringLiteral("2"));
    QCOMPARE(statValue("onTheWayCounter"), QStringLiteral("1"));
    QCOMPARE(statValue("deliveredCounter"), QStringLiteral("0"));
    QVERIFY(!find("emptyView")->isVisible());
    QVERIFY_READABLE(m_view.get());
}

void DeliveriesUiTest::emptyListAndChipChoice()
{
    QVERIFY(showScreen(700, 800));
    QTRY_VERIFY(find("emptyText") && find("emptyText")->isVisible());
    QCOMPARE(find("emptyText")->property("text").toString(),
             QStringLiteral("No hay entregas en este estado"));
    // Nothing to pull: the list is not there at all.
    QVERIFY(!find("deliveriesList")->isVisible());
    QCOMPARE(statValue("totalCounter"), QStringLiteral("0"));
    QVERIFY_READABLE(m_view.get());

    QQuickItem *chip = find("chip_en_camino");
    QVERIFY(chip);
    QCOMPARE(chip->property("text").toString(), QStringLiteral("En Camino"));
    QVERIFY(find("chip_all")->property("selected").toBool());
    QVERIFY_CLICK(chip);
    // The first read is the screen's initial load, the second comes from the chip: the filter is
    // applied by the server's query, not just on the rows already loaded.
    QTRY_COMPARE(reads().size(), 2);
    QVERIFY2(reads().last().contains("status=eq.en_camino"), qPrintable(reads().last()));
    QVERIFY(chip->property("selected").toBool());
    QVERIFY(!find("chip_all")->property("selected").toBool());
}

void DeliveriesUiTest::keyboardReachesEveryControl()
{
    m_rows = QJsonArray{QJsonObject{{"id", "1"}, {"status", "asignado"}}};
    QVERIFY(showScreen(700, 800));
    QTRY_VERIFY(find("deliveriesList") && find("deliveriesList")->isVisible());

    QStringList reached;
    // Six stops: the refresh button, four chips and the single card.
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(m_view.get(), Qt::Key_Tab);
        QVERIFY(m_view->activeFocusItem());
        reached << AccessibilityAudit::focusedName(m_view.get());
    }
    // The list hands its focus to the card in view, which is read whole.
    QCOMPARE(reached, (QStringList{"Actualizar", "Todas", "Asignadas", "En Camino", "Entregadas",
                                   "ASIGNADO, Cliente: Desconocido, Tel: -, Dirección: -"}));

    // Back on "Entregadas": Space chooses it.
    QTest::keyClick(m_view.get(), Qt::Key_Backtab);
    QTest::keyClick(m_view.get(), Qt::Key_Space);
    QTRY_VERIFY(find("chip_entregado")->property("selected").toBool());
    // Retried, because the chip can show as selected before its request has reached the server.
    QTRY_VERIFY(reads().last().contains("status=eq.entregado"));
}

QTEST_MAIN(DeliveriesUiTest)
#include "deliveries_ui_test.moc"
