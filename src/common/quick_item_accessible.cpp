#include "common/quick_item_accessible.h"

#include <QQuickWindow>
#include <memory>

namespace {

// QQuickTextInput::EchoMode
constexpr int kEchoNormal = 0;

// An item's `Accessible` attached objects. Qt Quick 6.4 may make two for one control whose
// type is a QML file of its own: one that the control keeps its states on, and one that the
// QML using it sets its name and role on.
QList<const QObject *> attachedOf(const QQuickItem *item)
{
    QList<const QObject *> found;
    for (const QObject *child : item->children()) {
        if (child->inherits("QQuickAccessibleAttached"))
            found << child;
    }
    return found;
}

// A property of the item's attached objects: the last one that sets it (a text given, a flag
// raised, a role chosen) says what it is.
QVariant attachedValue(const QQuickItem *item, const char *name)
{
    QVariant value;
    for (const QObject *attached : attachedOf(item)) {
        const QVariant own = attached->property(name);
        const bool set = own.typeId() == QMetaType::QString ? !own.toString().isEmpty() : own.toInt() != 0;
        if (set || !value.isValid())
            value = own;
    }
    return value;
}

// Seen by readers: the item has an object on the tree (Qt Quick makes one only for an item
// that takes part) and is not left out of it on purpose.
bool takesPart(QQuickItem *item)
{
    return !attachedValue(item, "ignored").toBool() && QAccessible::queryAccessibleInterface(item);
}

QAccessibleInterface *create(const QString &className, QObject *object)
{
    // Asked once for each class on the object's way up its class chain; only its own counts.
    if (!object || className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    auto *item = qobject_cast<QQuickItem *>(object);
    // An item with no attached object takes no part, as Qt Quick decides.
    if (!item || attachedOf(item).isEmpty())
        return nullptr;
    if (object->inherits("QQuickAbstractButton"))
        return new ButtonAccessible(item);
    // A text field control (a subclass) keeps Qt's object.
    if (object->inherits("QQuickTextInput") && !object->inherits("QQuickTextField"))
        return new TextInputAccessible(item);
    return nullptr;
}

// The readers' children of `item`: its child items that take part, and in place of those that
// do not, theirs.
void collectChildren(QQuickItem *item, QList<QQuickItem *> &found)
{
    for (QQuickItem *child : item->childItems()) {
        if (takesPart(child))
            found << child;
        else
            collectChildren(child, found);
    }
}

QString asBullets(const QString &text)
{
    return QString(text.size(), QChar(0x2022));
}

// Qt Quick 6.4 announces the change of a field's text with the text itself, the typed password
// of a field that hides it too (the whole of it, when the field is emptied). A reader hears what
// such a field shows instead: as many bullets.
void announce(QAccessibleEvent *event)
{
    QAccessibleInterface *iface = event->accessibleInterface();
    const bool hidden = iface && iface->state().passwordEdit;
    std::unique_ptr<QAccessibleEvent> shown;
    if (hidden && event->type() == QAccessible::TextInserted) {
        const auto *insert = static_cast<QAccessibleTextInsertEvent *>(event);
        shown = std::make_unique<QAccessibleTextInsertEvent>(iface, insert->changePosition(),
                                                             asBullets(insert->textInserted()));
    } else if (hidden && event->type() == QAccessible::TextRemoved) {
        const auto *remove = static_cast<QAccessibleTextRemoveEvent *>(event);
        shown = std::make_unique<QAccessibleTextRemoveEvent>(iface, remove->changePosition(),
                                                             asBullets(remove->textRemoved()));
    } else if (hidden && event->type() == QAccessible::TextUpdated) {
        const auto *update = static_cast<QAccessibleTextUpdateEvent *>(event);
        shown = std::make_unique<QAccessibleTextUpdateEvent>(iface, update->changePosition(),
                                                             asBullets(update->textRemoved()),
                                                             asBullets(update->textInserted()));
    }
    // Handed on as Qt does without a handler: to the platform's bridge.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(shown ? shown.get() : event);
    QAccessible::installUpdateHandler(announce);
}

} // namespace

void QuickItemAccessible::install()
{
    // Factories are asked newest first, so this one comes before Qt Quick's.
    QAccessible::installFactory(create);
    QAccessible::installUpdateHandler(announce);
}

QuickItemAccessible::QuickItemAccessible(QQuickItem *item)
    : QAccessibleObject(item)
{
}

QVariant QuickItemAccessible::attached(const char *name) const
{
    return attachedValue(item(), name);
}

QWindow *QuickItemAccessible::window() const
{
    return item()->window();
}

QAccessibleInterface *QuickItemAccessible::parent() const
{
    // The nearest item that takes part; the window above the scene's root.
    QQuickWindow *window = item()->window();
    for (QQuickItem *up = item()->parentItem(); up; up = up->parentItem()) {
        if (window && up == window->contentItem())
            return QAccessible::queryAccessibleInterface(window);
        if (takesPart(up))
            return QAccessible::queryAccessibleInterface(up);
    }
    return nullptr;
}

QString QuickItemAccessible::text(QAccessible::Text kind) const
{
    switch (kind) {
    case QAccessible::Name:
        return attached("name").toString();
    case QAccessible::Description:
        return attached("description").toString();
    default:
        return {};
    }
}

QRect QuickItemAccessible::rect() const
{
    // Where Qt Quick says an item is: nowhere while it is hidden.
    const QQuickItem *it = item();
    if (!it->window() || !it->isVisible() || qFuzzyIsNull(it->opacity()))
        return {};
    QSize size(int(it->width()), int(it->height()));
    if (size.isEmpty())
        size = QSize(int(it->implicitWidth()), int(it->implicitHeight()));
    if (size.isEmpty() && it->parentItem())
        size = QSize(int(it->parentItem()->width()), int(it->parentItem()->height()));
    const QPoint scene = it->mapToScene(QPointF(0, 0)).toPoint();
    return QRect(it->window()->mapToGlobal(scene), size);
}

QAccessible::Role QuickItemAccessible::role() const
{
    const int role = attached("role").toInt();
    return role != QAccessible::NoRole ? QAccessible::Role(role) : defaultRole();
}

QAccessible::State QuickItemAccessible::state() const
{
    // What QML and the control set on the attached object, then where the item is, its focus,
    // and whether it is enabled.
    QAccessible::State state;
    state.checkable = attached("checkable").toBool();
    state.checked = attached("checked").toBool();
    state.editable = attached("editable").toBool();
    state.focusable = attached("focusable").toBool();
    state.focused = attached("focused").toBool();
    state.multiLine = attached("multiLine").toBool();
    state.readOnly = attached("readOnly").toBool();
    state.selected = attached("selected").toBool();
    state.selectable = attached("selectable").toBool();
    state.pressed = attached("pressed").toBool();
    state.checkStateMixed = attached("checkStateMixed").toBool();
    state.defaultButton = attached("defaultButton").toBool();
    state.passwordEdit = attached("passwordEdit").toBool();
    state.selectableText = attached("selectableText").toBool();
    state.searchEdit = attached("searchEdit").toBool();
    const QRect place = rect();
    const QQuickWindow *window = item()->window();
    const QRect view = window ? QRect(window->mapToGlobal(QPoint(0, 0)), window->size()) : QRect();
    if (place.isNull() || view.isNull() || !window->isVisible())
        state.invisible = true;
    if (!view.intersects(place))
        state.offscreen = true;
    if (item()->activeFocusOnTab())
        state.focusable = true;
    if (item()->hasActiveFocus())
        state.focused = true;
    if (!item()->isEnabled()) {
        state.focusable = false;
        state.disabled = true;
    }
    return state;
}

// --- TextInputAccessible

bool TextInputAccessible::hidesText() const
{
    return item()->property("echoMode").toInt() != kEchoNormal;
}

QString TextInputAccessible::shownText() const
{
    // displayText is what the field draws: the bullets of a password.
    return item()->property(hidesText() ? "displayText" : "text").toString();
}

QString TextInputAccessible::text(QAccessible::Text kind) const
{
    return kind == QAccessible::Value ? shownText() : QuickItemAccessible::text(kind);
}

void TextInputAccessible::setText(QAccessible::Text kind, const QString &text)
{
    if (kind == QAccessible::Value)
        item()->setProperty("text", text);
}

QAccessible::State TextInputAccessible::state() const
{
    QAccessible::State state = QuickItemAccessible::state();
    if (!state.disabled)
        state.focusable = true;
    state.passwordEdit = hidesText();
    state.readOnly = item()->property("readOnly").toBool();
    state.editable = !state.readOnly;
    return state;
}

void *TextInputAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface *>(this);
    return QuickItemAccessible::interface_cast(type);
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
    return item()->property("cursorPosition").toInt();
}

void TextInputAccessible::setCursorPosition(int position)
{
    item()->setProperty("cursorPosition", position);
}

void TextInputAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = selectionIndex == 0 ? item()->property("selectionStart").toInt() : 0;
    *endOffset = selectionIndex == 0 ? item()->property("selectionEnd").toInt() : 0;
}

int TextInputAccessible::selectionCount() const
{
    return item()->property("selectionStart") != item()->property("selectionEnd") ? 1 : 0;
}

void TextInputAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void TextInputAccessible::removeSelection(int)
{
    QMetaObject::invokeMethod(item(), "deselect");
}

void TextInputAccessible::setSelection(int, int startOffset, int endOffset)
{
    QMetaObject::invokeMethod(item(), "select", Q_ARG(int, startOffset), Q_ARG(int, endOffset));
}

QRect TextInputAccessible::characterRect(int offset) const
{
    QRectF place;
    QMetaObject::invokeMethod(item(), "positionToRectangle", Q_RETURN_ARG(QRectF, place), Q_ARG(int, offset));
    const QRect field = rect();
    return field.isNull() ? QRect() : place.toRect().translated(field.topLeft());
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
    if (actionName == setFocusAction() && item()->isEnabled())
        item()->forceActiveFocus(Qt::OtherFocusReason);
}

// --- ButtonAccessible

QList<QQuickItem *> ButtonAccessible::children() const
{
    QList<QQuickItem *> found;
    collectChildren(item(), found);
    return found;
}

QAccessibleInterface *ButtonAccessible::child(int index) const
{
    const QList<QQuickItem *> all = children();
    return index >= 0 && index < all.size() ? QAccessible::queryAccessibleInterface(all.at(index)) : nullptr;
}

QAccessibleInterface *ButtonAccessible::childAt(int x, int y) const
{
    const QList<QQuickItem *> all = children();
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(*it);
        if (iface && !iface->state().invisible && iface->rect().contains(x, y))
            return iface;
    }
    return nullptr;
}

int ButtonAccessible::childCount() const
{
    return int(children().size());
}

int ButtonAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    return child ? int(children().indexOf(qobject_cast<QQuickItem *>(child->object()))) : -1;
}

bool ButtonAccessible::checkable() const
{
    return item()->property("checkable").toBool();
}

QAccessible::State ButtonAccessible::state() const
{
    QAccessible::State state = QuickItemAccessible::state();
    const QAccessible::Role kind = role();
    if (checkable() || kind == QAccessible::CheckBox || kind == QAccessible::RadioButton) {
        state.checkable = true;
        state.checked = item()->property("checked").toBool();
    }
    return state;
}

void *ButtonAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface *>(this);
    return QuickItemAccessible::interface_cast(type);
}

QStringList ButtonAccessible::actionNames() const
{
    QStringList actions;
    const QAccessible::Role kind = role();
    if (checkable() || kind == QAccessible::CheckBox || kind == QAccessible::RadioButton)
        actions << toggleAction();
    actions << pressAction();
    if (state().focusable)
        actions << setFocusAction();
    return actions;
}

void ButtonAccessible::doAction(const QString &actionName)
{
    if (!item()->isEnabled())
        return;
    if (actionName == setFocusAction())
        item()->forceActiveFocus(Qt::OtherFocusReason);
    else if (actionName == pressAction() || actionName == toggleAction())
        click();
}

void ButtonAccessible::click()
{
    // As a click: the check state moves on first (an exclusive button that is checked stays
    // so), then the button reports it was clicked.
    QQuickItem *button = item();
    if (checkable()) {
        const bool keep = button->property("autoExclusive").toBool() && button->property("checked").toBool();
        if (!keep) {
            button->setProperty("checked", !button->property("checked").toBool());
            QMetaObject::invokeMethod(button, "toggled");
        }
    }
    QMetaObject::invokeMethod(button, "clicked");
}
