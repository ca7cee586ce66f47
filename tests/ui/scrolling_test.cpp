// A page follows the keyboard: the control that takes the focus is scrolled just far enough
// into view, with its margin, along whichever way the page scrolls.

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <memory>

Q_IMPORT_QML_PLUGIN(VeloraPlugin)

class ScrollingTest : public QObject {
    Q_OBJECT

private slots:
    void revealsTheItemWithItsMargin_data();
    void revealsTheItemWithItsMargin();
};

void ScrollingTest::revealsTheItemWithItsMargin_data()
{
    QTest::addColumn<bool>("across");    // a strip that scrolls sideways, else a page downwards
    QTest::addColumn<qreal>("start");    // where the view stands
    QTest::addColumn<qreal>("place");    // where the item starts in the content (40 long)
    QTest::addColumn<bool>("inContent"); // the item is one of the content's
    QTest::addColumn<qreal>("length");   // of the content, along the way the view scrolls (100 long)
    QTest::addColumn<qreal>("end");      // where the view stands then

    QTest::newRow("below the view") << false << 0.0 << 150.0 << true << 400.0 << 106.0;
    QTest::newRow("above the view") << false << 200.0 << 150.0 << true << 400.0 << 134.0;
    QTest::newRow("in view with its margin") << false << 100.0 << 130.0 << true << 400.0 << 100.0;
    QTest::newRow("in view but not its margin") << false << 100.0 << 190.0 << true << 400.0 << 146.0;
    QTest::newRow("at the end: no further than the content")
        << false << 0.0 << 370.0 << true << 400.0 << 300.0;
    QTest::newRow("at the start: no further than the content")
        << false << 50.0 << 4.0 << true << 400.0 << 0.0;
    QTest::newRow("content shorter than the view: stays") << false << 0.0 << 50.0 << true << 90.0 << 0.0;
    QTest::newRow("sideways") << true << 0.0 << 150.0 << true << 400.0 << 106.0;
    QTest::newRow("sideways, strip shorter than the view: stays")
        << true << 0.0 << 50.0 << true << 90.0 << 0.0;
    QTest::newRow("not in the content: stays") << false << 0.0 << 150.0 << false << 400.0 << 0.0;
}

void ScrollingTest::revealsTheItemWithItsMargin()
{
    QFETCH(bool, across);
    QFETCH(qreal, start);
    QFETCH(qreal, place);
    QFETCH(bool, inContent);
    QFETCH(qreal, length);
    QFETCH(qreal, end);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Velora
        Item {
            id: root
            property bool across
            property real place
            property bool inContent
            property real length
            readonly property Flickable page: page
            function reveal() { Scrolling.reveal(page, inContent ? inside : outside, 16) }
            Flickable {
                id: page
                width: 100
                height: 100
                contentWidth: root.across ? root.length : 100
                contentHeight: root.across ? 100 : root.length
                Item {
                    id: inside
                    x: root.across ? root.place : 0
                    y: root.across ? 0 : root.place
                    width: 40
                    height: 40
                }
            }
            Item {
                id: outside
                y: root.place
                width: 40
                height: 40
            }
        })",
                      QUrl(QStringLiteral("qrc:/scrolling_test.qml")));
    std::unique_ptr<QObject> root(component.createWithInitialProperties(
        {{"across", across}, {"place", place}, {"inContent", inContent}, {"length", length}}));
    QVERIFY2(root, qPrintable(component.errorString()));
    auto *page = root->property("page").value<QQuickItem *>();
    QVERIFY(page);
    const char *position = across ? "contentX" : "contentY";
    const char *other = across ? "contentY" : "contentX";
    page->setProperty(position, start);

    QMetaObject::invokeMethod(root.get(), "reveal");
    QCOMPARE(page->property(position).toReal(), end);
    // Along the way that fits the view nothing moves.
    QCOMPARE(page->property(other).toReal(), 0.0);
}

QTEST_MAIN(ScrollingTest)
#include "scrolling_test.moc"
