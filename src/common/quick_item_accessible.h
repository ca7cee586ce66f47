#pragma once

#include <QAccessibleObject>
#include <QQuickItem>

// What assistive tools read of an item of the console's windows, for the kinds of item whose
// object Qt Quick 6.4 makes unfit, put in place of Qt's by `install()`:
// - a text input (QML TextInput): Qt hands out the typed password of a field that hides its text,
//   and names such a field only while it is not marked as a password;
// - a button (every AbstractButton: buttons, switches, chips, menu entries, cards): Qt reports it
//   enabled while it is disabled, and its press action does nothing.
// Everything else about them (role, name, tree, extents, states) reads as from Qt's own objects.
class QuickItemAccessible : public QAccessibleObject {
public:
    // Once per process, after the application object exists; later calls change nothing.
    static void install();

    explicit QuickItemAccessible(QQuickItem *item);

    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text kind) const override;
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;

protected:
    QQuickItem *item() const { return static_cast<QQuickItem *>(object()); }
    // A property of the item's `Accessible` attached object, which QML makes as its child.
    QVariant attached(const char *name) const;
    virtual QAccessible::Role defaultRole() const = 0;
};

// A text input: a leaf whose text a reader reads as the field shows it, the bullets of a password.
class TextInputAccessible : public QuickItemAccessible,
                            public QAccessibleTextInterface,
                            public QAccessibleActionInterface {
public:
    using QuickItemAccessible::QuickItemAccessible;

    QString text(QAccessible::Text kind) const override;
    void setText(QAccessible::Text kind, const QString &text) override;
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

protected:
    QAccessible::Role defaultRole() const override { return QAccessible::EditableText; }

private:
    bool hidesText() const;
    QString shownText() const;
};

// A button: its press (and, where it can be checked, its toggle) does what a click does, and
// only while the button is enabled.
class ButtonAccessible : public QuickItemAccessible, public QAccessibleActionInterface {
public:
    using QuickItemAccessible::QuickItemAccessible;

    QAccessibleInterface *child(int index) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

protected:
    QAccessible::Role defaultRole() const override { return QAccessible::Button; }

private:
    QList<QQuickItem *> children() const;
    bool checkable() const;
    void click();
};
