#pragma once

// What a screen reader finds in a window, read in process through Qt's accessibility interfaces
// (no AT-SPI bus needed): the tree that starts at the window's interface, checked against what a
// sighted user sees. `unreadable` lists every visible text whose words no object of that tree
// carries, and every control that is missing from the tree or has no name; a test that reached a
// state of its screen calls QVERIFY_READABLE on the window. `alerts` lists what a reader
// announces unasked.

#include <QAccessible>
#include <QHash>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QStringList>
#include <QTest>
#include <algorithm>
#include <functional>

namespace AccessibilityAudit {

// Glyphs of the icon fonts, and texts of emoji alone, are pictures: the control or the text
// beside them carries the words.
inline bool isSymbol(const QQuickItem *text)
{
    const QString family = text->property("font").value<QFont>().family();
    const QString words = text->property("text").toString();
    return family.startsWith(QLatin1String("Material Icons")) ||
           std::none_of(words.cbegin(), words.cend(), [](QChar c) { return c.isLetterOrNumber(); });
}

// Seen by a sighted user: shown, and not faded out on the way to being hidden.
inline bool seen(const QQuickItem *item)
{
    if (!item->isVisible())
        return false;
    for (const QQuickItem *i = item; i; i = i->parentItem()) {
        if (i->opacity() <= 0)
            return false;
    }
    return true;
}

// Hidden from readers on purpose (Accessible.ignored), as a field's label that the field itself
// carries as its name.
inline bool ignored(const QQuickItem *item)
{
    for (const QObject *child : item->children()) {
        if (child->inherits("QQuickAccessibleAttached"))
            return child->property("ignored").toBool();
    }
    return false;
}

// The words a text shows, as a reader speaks them: blanks folded, and without the zero-width
// spaces that only mark where a long name may break.
inline QString shownWords(const QString &text)
{
    return QString(text).remove(QChar(0x200B)).simplified();
}

inline bool carries(QAccessibleInterface *iface, const QString &words)
{
    for (QAccessible::Text kind : {QAccessible::Name, QAccessible::Description, QAccessible::Value}) {
        if (iface->text(kind).simplified().contains(words))
            return true;
    }
    return false;
}

// Whether the object says what a text shows. A text set in lines of its own (a label fitted to
// a narrow item) is said line by line, and a line cut short with "…" by what it still shows: the
// reader hears the whole.
inline bool carriesText(QAccessibleInterface *iface, const QString &text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    return std::all_of(lines.cbegin(), lines.cend(), [&](const QString &line) {
        QString words = shownWords(line);
        if (words.endsWith(QChar(0x2026)))
            words.chop(1);
        return words.isEmpty() || carries(iface, words);
    });
}

inline bool isControl(const QQuickItem *item)
{
    for (const char *type : {"QQuickAbstractButton", "QQuickTextInput", "QQuickTextEdit", "QQuickComboBox",
                             "QQuickSlider", "QQuickSpinBox"}) {
        if (item->inherits(type))
            return true;
    }
    // An item of our own that takes the keyboard focus is a control too; a focus scope only
    // passes the focus on to one inside it.
    return item->activeFocusOnTab() && !item->inherits("QQuickFocusScope");
}

inline bool namedRole(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::PageTab:
    case QAccessible::MenuItem:
    case QAccessible::Link:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::StaticText:
    case QAccessible::Heading:
    case QAccessible::AlertMessage:
    case QAccessible::Graphic:
    case QAccessible::ListItem:
        return true;
    default:
        return false;
    }
}

inline QString describe(const QQuickItem *item)
{
    QString text = QString::fromLatin1(item->metaObject()->className());
    if (!item->objectName().isEmpty())
        text += QLatin1Char(' ') + item->objectName();
    const QString words = item->property("text").toString();
    if (!words.isEmpty())
        text += QStringLiteral(" \"") + words.simplified() + QLatin1Char('"');
    return text;
}

// What a reader says an object is.
inline QString spokenName(QAccessibleInterface *iface)
{
    return iface->text(QAccessible::Name);
}

inline void collectTree(QAccessibleInterface *iface, QHash<QObject *, QAccessibleInterface *> &tree,
                        int depth = 0)
{
    if (!iface || depth > 200)
        return;
    if (QObject *object = iface->object())
        tree.insert(object, iface);
    for (int i = 0; i < iface->childCount(); ++i)
        collectTree(iface->child(i), tree, depth + 1);
}

inline void collectItems(QQuickItem *item, QList<QQuickItem *> &items)
{
    if (!seen(item))
        return;
    items.append(item);
    for (QQuickItem *child : item->childItems())
        collectItems(child, items);
}

// As when a screen reader connects: the controls and labels then name themselves by their text.
inline void activate()
{
    if (!QAccessible::isActive())
        QAccessible::setActive(true);
}

// Everything a screen reader misses in the window as it is now, one line each.
inline QStringList unreadable(QQuickWindow *window)
{
    activate();
    QHash<QObject *, QAccessibleInterface *> tree;
    collectTree(QAccessible::queryAccessibleInterface(window), tree);
    QList<QQuickItem *> items;
    collectItems(window->contentItem(), items);

    QStringList missing;
    // The objects that the reader is offered must say something.
    for (auto it = tree.cbegin(); it != tree.cend(); ++it) {
        QAccessibleInterface *iface = it.value();
        auto *item = qobject_cast<QQuickItem *>(it.key());
        if (!item || !seen(item) || iface->state().invisible || !namedRole(iface->role()))
            continue;
        if (!spokenName(iface).trimmed().isEmpty())
            continue;
        // An empty text shows nothing to read.
        const bool textRole = iface->role() == QAccessible::StaticText ||
                              iface->role() == QAccessible::Heading ||
                              iface->role() == QAccessible::AlertMessage;
        if (textRole && item->inherits("QQuickText") && item->property("text").toString().trimmed().isEmpty())
            continue;
        // A part of a control that shows the control's own words, as the text of a drop-down,
        // is read with the control.
        const QString words = shownWords(item->property("text").toString());
        bool carried = false;
        for (QQuickItem *i = item->parentItem(); i && !words.isEmpty() && !carried; i = i->parentItem()) {
            if (QAccessibleInterface *around = tree.value(i))
                carried = carries(around, words);
        }
        if (!carried)
            missing << QStringLiteral("no name: ") + describe(item);
    }
    // What a sighted user reads and works must be in the tree, with the same words.
    for (QQuickItem *item : std::as_const(items)) {
        if (isControl(item)) {
            QAccessibleInterface *iface = tree.value(item);
            if (!iface)
                missing << QStringLiteral("control not exposed: ") + describe(item);
            continue;
        }
        if (!item->inherits("QQuickText") || isSymbol(item))
            continue;
        const QString text = item->property("text").toString();
        if (shownWords(text).isEmpty())
            continue;
        // The text itself, or the nearest object around it that the reader is offered; a text
        // hidden on purpose, by whichever object of the tree says its words instead.
        QAccessibleInterface *carrier = nullptr;
        for (QQuickItem *i = item; i && !carrier; i = i->parentItem())
            carrier = tree.value(i);
        bool read = carrier && carriesText(carrier, text);
        if (!read && ignored(item)) {
            read = std::any_of(tree.cbegin(), tree.cend(), [&](QAccessibleInterface *iface) {
                auto *other = qobject_cast<QQuickItem *>(iface->object());
                return other && seen(other) && carriesText(iface, text);
            });
        }
        if (!read)
            missing << QStringLiteral("text not read: ") + describe(item);
    }
    return missing;
}

// The names of every object in the window's tree that a sighted user sees, in tree order.
inline QStringList names(QQuickWindow *window)
{
    activate();
    QStringList names;
    const std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *iface) {
        auto *item = qobject_cast<QQuickItem *>(iface->object());
        if (item && !seen(item))
            return;
        if (item)
            names << iface->text(QAccessible::Name);
        for (int i = 0; i < iface->childCount(); ++i) {
            if (QAccessibleInterface *child = iface->child(i))
                walk(child);
        }
    };
    walk(QAccessible::queryAccessibleInterface(window));
    return names;
}

// What a reader says of the item that holds the keyboard focus when Tab reaches it.
inline QString focusedName(QQuickWindow *window)
{
    QQuickItem *focused = window->activeFocusItem();
    QAccessibleInterface *accessible = focused ? QAccessible::queryAccessibleInterface(focused) : nullptr;
    return accessible ? spokenName(accessible) : QString();
}

// The words of every alert the window shows now, in tree order: what a reader announces of its
// own accord as each appears or changes its words (Qt tells the platform then, while a reader is
// connected; without one, as here, only the tree can be asked).
inline QStringList alerts(QQuickWindow *window)
{
    activate();
    QStringList words;
    const std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *iface) {
        auto *item = qobject_cast<QQuickItem *>(iface->object());
        if (item && !seen(item))
            return;
        if (item && iface->role() == QAccessible::AlertMessage && !iface->text(QAccessible::Name).isEmpty())
            words << iface->text(QAccessible::Name);
        for (int i = 0; i < iface->childCount(); ++i) {
            if (QAccessibleInterface *child = iface->child(i))
                walk(child);
        }
    };
    walk(QAccessible::queryAccessibleInterface(window));
    return words;
}

} // namespace AccessibilityAudit

// Fails listing everything in the window that a screen reader cannot read.
#define QVERIFY_READABLE(window)                                                                             \
    do {                                                                                                     \
        const QStringList unreadable_ = AccessibilityAudit::unreadable(window);                              \
        QVERIFY2(unreadable_.isEmpty(), qPrintable(QStringLiteral("\n  ") + unreadable_.join("\n  ")));      \
    } while (false)
