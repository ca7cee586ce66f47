#include "common/text_input_accessible.h"

#include <QGuiApplication>
#include <QQuickWindow>

namespace {

// QQuickTextInput::EchoMode
constexpr int kEchoNormal = 0;

QAccessibleInterface *create(const QString &className, QObject *object)
{
    // Asked once per class on the object's way up its class chain; only its own class counts,
    // and a text field control (a subclass) keeps Qt's object.
    if (!object || className != QLatin1String(object->metaObject()->className()) ||
        !object->inherits("QQuickTextInput") || object->inherits("QQuickTextField"))
        return nullptr;
    return new TextInputAccessible(static_cast<QQuickItem *>(object));
}

// Where Qt Quick puts an item on the screen for accessibility, for an item that is shown.
QRect screenRect(const QQuickItem *item)
{
    if (!item->window() || !item->isVisible() || qFuzzyIsNull(item->opacity()))
        return {};
    QSize size(int(item->width()), int(item->height()));
    if (size.isEmpty())
        size = QSize(int(item->implicitWidth()), int(item->implicitHeight()));
    const QPoint scene = item->mapToScene(QPointF(0, 0)).toPoint();
    return QRect(item->window()->mapToGlobal(scene), size);
}

} // namespace

TextInputAccessible::TextInputAccessible(QQuickItem *input)
    : QAccessibleObject(input)
{
}

void TextInputAccessible::install()
{
    // Factories are asked newest first, so this one comes before Qt Quick's.
    QAccessible::installFactory(create);
}

QObject *TextInputAccessible::attached() const
{
    // The item's `Accessible` attached object, which QML makes as its child.
    for (QObject *child : input()->children()) {
        if (child->inherits("QQuickAccessibleAttached"))
            return child;
    }
    return nullptr;
}

bool TextInputAccessible::hidesText() const
{
    return input()->property("echoMode").toInt() != kEchoNormal;
}

QString TextInputAccessible::shownText() const
{
    // displayText is what the field draws: the bullets of a password.
    return input()->property(hidesText() ? "displayText" : "text").toString();
}

QWindow *TextInputAccessible::window() const
{
    return input()->window();
}

QAccessibleInterface *TextInputAccessible::parent() const
{
    // The nearest item that readers see, as Qt Quick's own objects answer; the window above
    // the scene's root.
    QQuickWindow *window = input()->window();
    for (QQuickItem *up = input()->parentItem(); up; up = up->parentItem()) {
        if (window && up == window->contentItem())
            return QAccessible::queryAccessibleInterface(window);
        if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(up))
            return iface;
    }
    return nullptr;
}

QString TextInputAccessible::text(QAccessible::Text kind) const
{
    switch (kind) {
    case QAccessible::Name:
        return attached() ? attached()->property("name").toString() : QString();
    case QAccessible::Description:
        return attached() ? attached()->property("description").toString() : QString();
    case QAccessible::Value:
        return shownText();
    default:
        return {};
    }
}

void TextInputAccessible::setText(QAccessible::Text kind, const QString &text)
{
    if (kind == QAccessible::Value)
        input()->setProperty("text", text);
}

QRect TextInputAccessible::rect() const
{
    return screenRect(input());
}

QAccessible::Role TextInputAccessible::role() const
{
    const QObject *own = attached();
    const int role = own ? own->property("role").toInt() : 0;
    return role != QAccessible::NoRole ? QAccessible::Role(role) : QAccessible::EditableText;
}

QAccessible::State TextInputAccessible::state() const
{
    QAccessible::State state;
    const QRect place = rect();
    const QQuickWindow *window = input()->window();
    const QRect view = window ? QRect(window->mapToGlobal(QPoint(0, 0)), window->size()) : QRect();
    if (place.isNull() || view.isNull() || !window->isVisible())
        state.invisible = true;
    if (!view.intersects(place))
        state.offscreen = true;
    state.focusable = true;
    state.focused = input()->hasActiveFocus();
    state.passwordEdit = hidesText();
    state.readOnly = input()->property("readOnly").toBool();
    state.editable = !state.readOnly;
    if (!input()->isEnabled()) {
        state.focusable = false;
        state.disabled = true;
    }
    return state;
}

void *TextInputAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface *>(this);
    return QAccessibleObject::interface_cast(type);
}

QString TextInputAccessible::text(int startOffset, int endOffset) const
{
    const QString shown = shownText();
    if (endOffset < 0 || endOffset > shown.size())
        endOffset = int(shown.size());
    startOffset = qBound(0, startOffset, endOffset);
    return shown.mid(startOffset, endOffset - startOffset);
}

int TextInputAccessible::characterCount() const
{
    return int(shownText().size());
}

int TextInputAccessible::cursorPosition() const
{
    return input()->property("cursorPosition").toInt();
}

void TextInputAccessible::setCursorPosition(int position)
{
    input()->setProperty("cursorPosition", position);
}

void TextInputAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = selectionIndex == 0 ? input()->property("selectionStart").toInt() : 0;
    *endOffset = selectionIndex == 0 ? input()->property("selectionEnd").toInt() : 0;
}

int TextInputAccessible::selectionCount() const
{
    return input()->property("selectionStart") != input()->property("selectionEnd") ? 1 : 0;
}

void TextInputAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void TextInputAccessible::removeSelection(int)
{
    QMetaObject::invokeMethod(input(), "deselect");
}

void TextInputAccessible::setSelection(int, int startOffset, int endOffset)
{
    QMetaObject::invokeMethod(input(), "select", Q_ARG(int, startOffset), Q_ARG(int, endOffset));
}

QRect TextInputAccessible::characterRect(int offset) const
{
    QRectF place;
    QMetaObject::invokeMethod(input(), "positionToRectangle", Q_RETURN_ARG(QRectF, place), Q_ARG(int, offset));
    const QRect field = rect();
    if (field.isNull())
        return {};
    return place.toRect().translated(field.topLeft());
}

int TextInputAccessible::offsetAtPoint(const QPoint &) const
{
    return -1;
}

QString TextInputAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    *startOffset = offset;
    *endOffset = offset;
    return {};
}

QStringList TextInputAccessible::actionNames() const
{
    return state().focusable ? QStringList{setFocusAction()} : QStringList();
}

void TextInputAccessible::doAction(const QString &actionName)
{
    if (actionName == setFocusAction())
        input()->forceActiveFocus(Qt::OtherFocusReason);
}
