// A list body as a screen reader reads it: the rows it says are shown are the rows drawn. Rows
// scrolled out of the list, rows kept for later use and rows of entries that are gone must not
// be read as shown, wherever they lie in the window.

#include "app/console_startup.h"
#include "backend/session_store.h"
#include "support/console_root.h"
#include "support/test_settings.h"

#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <memory>

Q_IMPORT_QML_PLUGIN(VeloraPlugin)

namespace {

// A window whose list starts below a header, so that rows scrolled up past the list still lie
// inside the window, under the header.
const QByteArray kScreen = R"(
import QtQuick
import Velora

Window {
    width: 400
    height: 600
    visible: true

    property alias body: body

    function fill(count) {
        for (let i = 0; i < count; ++i)
            rows.append({ label: "Fila " + i })
    }
    function drop(from, count) {
        rows.remove(from, count)
    }
    function labels() {
        let all = []
        for (let i = 0; i < rows.count; ++i)
            all.push(rows.get(i).label)
        return all
    }

    ListModel { id: rows }

    Rectangle { width: parent.width; height: 200; color: "white"; z: 1 }

    SectionListBody {
        id: body

        y: 200
        width: parent.width
        height: 330
        accessibleName: "Entradas"
        model: rows
        delegate: Rectangle {
            required property string label

            width: ListView.view.width
            height: 60
            Accessible.role: Accessible.ListItem
            Accessible.name: label
        }
    }
}
)";

} // namespace

class ListAccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void shownRowsAreTheDrawnRows_data();
    void shownRowsAreTheDrawnRows();

private:
    QStringList rowsReadAsShown() const;
    QStringList rowsDrawn() const;

    ConsoleRoot m_root; // the module's views read the application root
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QQuickItem *m_list = nullptr;
};

void ListAccessibilityTest::initTestCase()
{
    ConsoleStartup::prepareToolkit();
    m_root.open(testsettings::forBackend(QUrl(QStringLiteral("http://127.0.0.1:9"))),
                std::make_unique<MemorySessionStore>());
    QAccessible::setActive(true);
}

void ListAccessibilityTest::init()
{
    m_engine = std::make_unique<QQmlEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(m_engine.get());
    component.setData(kScreen, QUrl(QStringLiteral("qrc:/list_accessibility_test.qml")));
    m_window.reset(qobject_cast<QQuickWindow *>(component.create()));
    QVERIFY2(m_window, qPrintable(component.errorString()));
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QMetaObject::invokeMethod(m_window.get(), "fill", Q_ARG(QVariant, 40));
    m_list = m_window->property("body").value<QQuickItem *>()->property("list").value<QQuickItem *>();
    QTRY_COMPARE(m_list->property("count").toInt(), 40);
}

void ListAccessibilityTest::cleanup()
{
    m_window.reset();
    m_engine.reset();
}

// The rows whose accessible object says it is shown: not invisible and not off screen, the
// states AT-SPI turns into SHOWING and VISIBLE.
QStringList ListAccessibilityTest::rowsReadAsShown() const
{
    QStringList shown;
    const auto *content = m_list->property("contentItem").value<QQuickItem *>();
    for (QQuickItem *row : content->childItems()) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(row);
        if (!iface || iface->role() != QAccessible::ListItem)
            continue;
        const QAccessible::State state = iface->state();
        if (!state.invisible && !state.offscreen)
            shown << iface->text(QAccessible::Name);
    }
    shown.sort();
    return shown;
}

// The rows a sighted user sees: in the model, and some part of them inside the list's frame.
QStringList ListAccessibilityTest::rowsDrawn() const
{
    QStringList drawn;
    const QRectF frame = m_list->mapRectToScene(QRectF(0, 0, m_list->width(), m_list->height()));
    const auto *content = m_list->property("contentItem").value<QQuickItem *>();
    QVariant labels;
    QMetaObject::invokeMethod(m_window.get(), "labels", Q_RETURN_ARG(QVariant, labels));
    const QStringList listed = labels.toStringList();
    for (QQuickItem *row : content->childItems()) {
        const QString label = row->property("label").toString();
        const QRectF place = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
        if (listed.contains(label) && place.intersects(frame) && !drawn.contains(label))
            drawn << label;
    }
    drawn.sort();
    return drawn;
}

void ListAccessibilityTest::shownRowsAreTheDrawnRows_data()
{
    QTest::addColumn<qreal>("scrollTo");  // where the list stands
    QTest::addColumn<int>("removeFrom");  // the first entry taken out of the model (-1: none)
    QTest::addColumn<int>("removeCount"); // how many

    QTest::newRow("at the top") << 0.0 << -1 << 0;
    QTest::newRow("scrolled: rows above lie under the header") << 930.0 << -1 << 0;
    QTest::newRow("scrolled a little: the current row lies under the header") << 100.0 << -1 << 0;
    QTest::newRow("a shown entry deleted") << 0.0 << 1 << 1;
    QTest::newRow("filtered down to a few") << 0.0 << 3 << 37;
    QTest::newRow("scrolled, then filtered down to a few") << 930.0 << 3 << 37;
}

void ListAccessibilityTest::shownRowsAreTheDrawnRows()
{
    QFETCH(qreal, scrollTo);
    QFETCH(int, removeFrom);
    QFETCH(int, removeCount);

    m_list->setProperty("contentY", scrollTo);
    QTRY_VERIFY(!rowsDrawn().isEmpty());
    if (removeFrom >= 0) {
        QMetaObject::invokeMethod(m_window.get(), "drop", Q_ARG(QVariant, removeFrom),
                                  Q_ARG(QVariant, removeCount));
        QTRY_COMPARE(m_list->property("count").toInt(), 40 - removeCount);
    }
    QTRY_COMPARE(rowsReadAsShown(), rowsDrawn());
}

QTEST_MAIN(ListAccessibilityTest)
#include "list_accessibility_test.moc"
