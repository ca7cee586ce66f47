#pragma once

// A file of the console's QML module in a window, and its items found and clicked as a person
// sees them: for the sections' UI tests, their fixtures, the screenshot drivers and the benches.

#include "common/section_context.h"

#include <QList>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSize>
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

// A real click in the middle of the item.
inline void click(QQuickItem *item)
{
    QVERIFY(item);
    const QPointF centre = item->mapToScene({item->width() / 2, item->height() / 2});
    QTest::mouseClick(item->window(), Qt::LeftButton, {}, centre.toPoint());
}

} // namespace qmlwindow
