#pragma once

// A file of the console's QML module in a window, and its items found and clicked as a person
// sees and presses them: for the sections' UI tests, their fixtures, the screenshot drivers and
// the benches.

#include "common/section_context.h"
#include "ui/window_rest.h"

#include <QFile>
#include <QFontMetricsF>
#include <QList>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSize>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <memory>

namespace qmlwindow {

// Any QML file that imports the module, with those properties set as it is made; null when the
// window never shows or the file gives no root item.
inline std::unique_ptr<QQuickView> show(const QUrl &source, const QSize &size,
                                        const QVariantMap &initialProperties = {})
{
    auto view = std::make_unique<QQuickView>();
    view->engine()->addImportPath(QStringLiteral("qrc:/"));
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->resize(size);
    view->setInitialProperties(initialProperties);
    view->setSource(source);
    view->show();
    if (!QTest::qWaitForWindowExposed(view.get()) || !view->rootObject())
        return nullptr;
    return view;
}

// A file of the module by its path in it ("users/AdminUsersListScreen.qml").
inline std::unique_ptr<QQuickView> showModuleFile(const QString &file, int width = 1280, int height = 800)
{
    return show(QUrl(QStringLiteral("qrc:/Velora/") + file), QSize(width, height));
}

// A section's screen alone ("users/AdminUsersListScreen.qml"), handed the context as the home
// shell hands it.
inline std::unique_ptr<QQuickView> showSectionFile(const QString &file, SectionContext *context,
                                                   int width = 1280, int height = 800)
{
    return show(QUrl(QStringLiteral("qrc:/Velora/") + file), QSize(width, height),
                {{QStringLiteral("context"), QVariant::fromValue(context)}});
}

// QML of `item` (one object declaration) under a root that fills the window, with the
// application's snack bar over the bottom of the window as the console lays it over its screens.
// The bar hangs from the root: in a view of its own the window's overlay is not there yet while
// the items are made. `rootProperties` are declared on the root, whose id is `root`; the bar
// stands `barBottomMargin` (an expression) above the bottom, as the window lifts it over the home
// shell's bottom bar.
inline QByteArray withSnackBar(const QByteArray &item, const QByteArray &rootProperties = {},
                               const QByteArray &barBottomMargin = "0")
{
    return "import QtQuick\nimport Velora\nItem {\n    id: root\n    " + rootProperties + "\n    " + item +
           "\n    SnackBar { parent: root; anchors.left: parent.left; anchors.right: parent.right;"
           " anchors.bottom: parent.bottom; anchors.bottomMargin: " +
           barBottomMargin + " }\n}\n";
}

// Shows QML source through `show`, which loads the URL of a file: the file is read once, as the
// view is made, and goes with this function.
template<typename Show> std::unique_ptr<QQuickView> showSource(const QByteArray &source, Show &&show)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("Shown.qml")));
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly))
        return nullptr;
    file.write(source);
    file.close();
    return show(QUrl::fromLocalFile(file.fileName()));
}

// A section's screen by its type ("AdminUsersListScreen"), handed the context, with the snack
// bar over it.
inline std::unique_ptr<QQuickView> showSectionWithSnackBar(const QString &type, SectionContext *context,
                                                           int width = 1280, int height = 800)
{
    const QByteArray source = withSnackBar(type.toUtf8() + " { anchors.fill: parent; context: root.context }",
                                           "required property SectionContext context");
    return showSource(source, [&](const QUrl &url) {
        return show(url, QSize(width, height), {{QStringLiteral("context"), QVariant::fromValue(context)}});
    });
}

// Every item of that name from `item` down, itself included, depth first. Delegates of views and
// repeaters, and popups under the window's overlay, hang in the visual tree only.
inline void collect(QQuickItem *item, const QString &name, QList<QQuickItem *> &found)
{
    if (item->objectName() == name)
        found.append(item);
    for (QQuickItem *child : item->childItems())
        collect(child, name, found);
}

inline QList<QQuickItem *> itemsNamed(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> found;
    if (root)
        collect(root, name, found);
    return found;
}

// In the order a reader meets them: top to bottom in the window.
inline void sortTopToBottom(QList<QQuickItem *> &items)
{
    std::sort(items.begin(), items.end(), [](QQuickItem *a, QQuickItem *b) {
        return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
    });
}

// The name a refusal gives an item: its object name, or its type where it has none.
inline QString nameOf(const QQuickItem *item)
{
    return item->objectName().isEmpty() ? QLatin1String(item->metaObject()->className()) : item->objectName();
}

// What keeps the window from being pressed as a person would, or an empty text: a layout not yet
// placed, a popup, transition or animation under way, a view still scrolling. A scroll bar that
// fades out after a scroll moves nothing a person presses.
inline QString unsettled(QQuickItem *item)
{
    const auto scrollBar = [](const QObject *object) {
        return object->inherits("QQuickScrollBar") || object->inherits("QQuickScrollIndicator");
    };
    if (const QString moving = windowrest::moving(*item->window(), scrollBar); !moving.isEmpty())
        return QStringLiteral("the window is not settled: ") + moving;
    for (QQuickItem *view = item->parentItem(); view; view = view->parentItem()) {
        if (view->inherits("QQuickFlickable") && view->property("moving").toBool())
            return QStringLiteral("the view ") + nameOf(view) + QStringLiteral(" around it still scrolls");
    }
    return {};
}

// Scrolls each view around `item`, the nearest first, so that the item shows whole (its top
// and left end where it is larger than the view), as a person scrolls down to a control before
// pressing it; never past a view's ends. Says whether anything moved.
inline bool reveal(QQuickItem *item)
{
    bool moved = false;
    for (QQuickItem *view = item->parentItem(); view; view = view->parentItem()) {
        if (!view->inherits("QQuickFlickable"))
            continue;
        const QRectF shown = item->mapRectToItem(view, QRectF(0, 0, item->width(), item->height()));
        const auto scroll = [&](const char *position, const char *origin, const char *extent, qreal start,
                                qreal end, qreal size) {
            const qreal now = view->property(position).toReal();
            qreal wanted = now;
            if (end > size)
                wanted = now + end - size;
            if (start < 0 || end - start > size)
                wanted = now + start;
            const qreal first = view->property(origin).toReal();
            const qreal last = std::max(first, first + view->property(extent).toReal() - size);
            wanted = std::clamp(wanted, first, last);
            if (wanted != now) {
                view->setProperty(position, wanted);
                moved = true;
            }
        };
        scroll("contentY", "originY", "contentHeight", shown.top(), shown.bottom(), view->height());
        scroll("contentX", "originX", "contentWidth", shown.left(), shown.right(), view->width());
    }
    return moved;
}

// Why a person could not press the middle of `item` as the window stands, or an empty text: it
// is hidden, has no size, or its middle lies outside the window or outside an item that clips it
// (a view scrolled past it).
inline QString outOfReach(QQuickItem *item)
{
    if (!item->isVisible())
        return QStringLiteral("it is hidden");
    for (const QQuickItem *above = item; above; above = above->parentItem()) {
        if (above->opacity() <= 0)
            return QStringLiteral("it is transparent (") + nameOf(above) + QStringLiteral(")");
    }
    if (item->width() <= 0 || item->height() <= 0)
        return QStringLiteral("it has no size");
    const QPointF centre = item->mapToScene({item->width() / 2, item->height() / 2});
    const QQuickWindow *window = item->window();
    const auto at = [&] { return QStringLiteral("its middle (%1, %2)").arg(centre.x()).arg(centre.y()); };
    if (!QRectF(0, 0, window->width(), window->height()).contains(centre))
        return at() +
               QStringLiteral(" lies outside the window (%1x%2)").arg(window->width()).arg(window->height());
    for (const QQuickItem *above = item->parentItem(); above; above = above->parentItem()) {
        if (above->clip() && !above->contains(above->mapFromScene(centre)))
            return at() + QStringLiteral(" lies outside ") + nameOf(above) +
                   QStringLiteral(", which clips it");
    }
    return {};
}

// Until a person could press the middle of `item`: the window settled and the item scrolled into
// view. Says why not when it is missing, hidden, not settled within `timeoutMs` or out of the
// window's reach even so; says nothing when it is ready.
[[nodiscard]] inline QString reach(QQuickItem *item, int timeoutMs = 10000)
{
    if (!item)
        return QStringLiteral("no such item");
    if (!item->window())
        return nameOf(item) + QStringLiteral(" is in no window");
    const QString name = nameOf(item);
    const QPointer<QQuickItem> target(item);
    const auto whyNot = [&] {
        if (!target)
            return QStringLiteral("it went away");
        if (const QString why = unsettled(target); !why.isEmpty())
            return why;
        if (reveal(target))
            return QStringLiteral("it was still being scrolled into view");
        return outOfReach(target);
    };
    QString why;
    (void)QTest::qWaitFor(
        [&] {
            why = whyNot();
            return why.isEmpty() || !target;
        },
        timeoutMs);
    return why.isEmpty() ? QString() : name + QStringLiteral(" is out of reach: ") + why;
}

// A real click in the middle of `item`, as a person makes it, once it is in reach (reach()).
// Refuses an item out of reach, saying why; says nothing when it clicked. Tests call it through
// QVERIFY_CLICK.
[[nodiscard]] inline QString click(QQuickItem *item, int timeoutMs = 10000)
{
    if (const QString why = reach(item, timeoutMs); !why.isEmpty())
        return QStringLiteral("refused to click: ") + why;
    const QPointF centre = item->mapToScene({item->width() / 2, item->height() / 2});
    QTest::mouseClick(item->window(), Qt::LeftButton, {}, centre.toPoint());
    return {};
}

// Why a text item (or the text inside it, as in a tag) does not show its text as written, or an
// empty text when it does. Markup in what the server sends (a customer's name, an answer) must
// show as typed, tags and all: a text read as rich text shows "<b>x</b>" as a bold x, far
// narrower than the tags written out.
[[nodiscard]] inline QString notLiteral(const QQuickItem *item)
{
    if (!item)
        return QStringLiteral("no such item");
    if (!item->inherits("QQuickText")) {
        for (const QQuickItem *child : item->childItems()) {
            if (child->inherits("QQuickText"))
                return notLiteral(child);
        }
        return nameOf(item) + QStringLiteral(" holds no text");
    }
    const QString text = item->property("text").toString();
    const qreal written = QFontMetricsF(item->property("font").value<QFont>()).horizontalAdvance(text);
    if (item->property("textFormat").toInt() != 0 /* Text.PlainText */ ||
        item->implicitWidth() < 0.9 * written)
        return nameOf(item) +
               QStringLiteral(" reads \"%1\" as markup: %2 px wide where the text as written takes %3")
                   .arg(text)
                   .arg(item->implicitWidth())
                   .arg(written);
    return {};
}

} // namespace qmlwindow

// Clicks the item as a person would (qmlwindow::click), or fails the test saying why it could not.
#define QVERIFY_CLICK(item)                                                                                  \
    do {                                                                                                     \
        const QString refused_ = qmlwindow::click(item);                                                     \
        QVERIFY2(refused_.isEmpty(), qPrintable(refused_));                                                  \
    } while (false)
