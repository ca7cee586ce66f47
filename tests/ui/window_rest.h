#pragma once

// Whether a window has come to rest, for the screenshot drivers: a picture taken earlier catches
// a layout half placed, a dialog half grown or a message half faded in.

#include <QAbstractEventDispatcher>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QString>
#include <QTest>
#include <QTextStream>
#include <QtQuickTest/quicktest.h>
#include <functional>

namespace windowrest {

// What still moves in `object`, or an empty text: a popup on its way in or out, a running
// transition or animation (a Behavior's included; those that turn for ever, as a spinner's, never
// stop and do not count), an image still loading.
inline QString moving(QObject *object)
{
    if (object->inherits("QQuickPopup")) {
        if (object->property("visible").toBool() != object->property("opened").toBool())
            return QStringLiteral("a popup on its way");
    } else if (object->inherits("QQuickTransition")) {
        if (object->property("running").toBool())
            return QStringLiteral("a transition");
    } else if (object->inherits("QQuickAbstractAnimation")) {
        // Animation.Infinite is a negative count.
        if (object->property("running").toBool() && object->property("loops").toInt() >= 0)
            return QStringLiteral("an animation");
    } else if (object->inherits("QQuickImageBase")) {
        constexpr int loading = 2; // Image.Loading
        if (object->property("status").toInt() == loading)
            return QStringLiteral("an image");
    }
    // A popup made by an attached property (a control's tooltip) belongs to the engine, not to
    // the window's objects, so its transitions are out of reach; its item on the overlay shows
    // it fading all the same.
    if (auto *item = qobject_cast<QQuickItem *>(object)) {
        const qreal opacity = item->opacity();
        if (item->parentItem() && item->parentItem()->inherits("QQuickOverlay") && item->isVisible() &&
            opacity > 0 && opacity < 1)
            return QStringLiteral("a popup fading");
    }
    return {};
}

// Objects, with all they hold, whose motion does not count.
using Ignored = std::function<bool(const QObject *)>;

// Every object of the window, through both trees: popups, transitions and Behaviors are QObject
// children of the item that declares them, and the items of views and loaders hang in the visual
// tree only.
inline QString movingUnder(QObject *object, QSet<QObject *> &seen, const Ignored &ignored)
{
    if (!object || seen.contains(object) || (ignored && ignored(object)))
        return {};
    seen.insert(object);
    QString what = moving(object);
    if (!what.isEmpty())
        return what + QStringLiteral(" (") + QLatin1String(object->metaObject()->className()) +
               QLatin1Char(' ') + object->objectName() + QStringLiteral(" in ") +
               QLatin1String(object->parent() ? object->parent()->metaObject()->className() : "nothing") +
               QLatin1Char(')');
    for (QObject *child : object->children()) {
        if (what = movingUnder(child, seen, ignored); !what.isEmpty())
            return what;
    }
    if (auto *item = qobject_cast<QQuickItem *>(object)) {
        for (QQuickItem *child : item->childItems()) {
            if (what = movingUnder(child, seen, ignored); !what.isEmpty())
                return what;
        }
    }
    return {};
}

inline QString moving(QQuickWindow &window, const Ignored &ignored = {})
{
    if (QQuickTest::qIsPolishScheduled(&window))
        return QStringLiteral("a layout to be placed");
    QSet<QObject *> seen;
    return movingUnder(window.contentItem(), seen, ignored);
}

// Whatever the event loop has to do now done, until a turn finds nothing: no posted event, no
// timer due, nothing from the windowing system. Charts draw their scene from such posted calls,
// long after the data that changes them has come.
inline bool idle()
{
    QAbstractEventDispatcher *events = QAbstractEventDispatcher::instance();
    for (int turn = 0; turn < 1000; ++turn) {
        if (!events->processEvents(QEventLoop::AllEvents))
            return true;
    }
    return false;
}

// Until nothing in the window moves and nothing is left to do; false, saying what still moved,
// when it does not come to rest within `timeoutMs`.
inline bool wait(QQuickWindow &window, int timeoutMs = 10000)
{
    // A frame first: hover follows the picture, so a button that a dialog has just covered stops
    // being hovered, and lets its tooltip go, only once a frame has been drawn.
    bool drawn = false;
    QObject frames;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &frames, [&] { drawn = true; });
    window.update();
    if (QTest::qWaitFor([&] { return drawn && idle() && moving(window).isEmpty(); }, timeoutMs))
        return true;
    QTextStream(stderr) << "the window did not come to rest: " << moving(window) << Qt::endl;
    return false;
}

// The window at another size, once laid out for it: the bars switched and every layout placed.
inline bool resize(QQuickWindow &window, int width, int height)
{
    window.resize(width, height);
    // The window takes its new size at once; its items only once the windowing system has
    // resized it.
    QQuickItem *content = window.contentItem();
    return QTest::qWaitFor([&] { return content->width() == width && content->height() == height; }, 3000) &&
           QQuickTest::qWaitForPolish(&window, 3000);
}

} // namespace windowrest
