#pragma once

#include <QAccessibleObject>
#include <QQuickItem>

// What assistive tools read of the console's text inputs (QML TextInput), in place of the object
// Qt Quick 6.4 makes for them: the role, name, states, extents and text of a field as it is
// shown. A field that hides its text (a password) reads as the bullets the screen shows, and is
// named by its label: Qt Quick's own object hands out the typed password, and names such a field
// only when it is not marked as one. `install()` puts it in place for every input made after.
class TextInputAccessible : public QAccessibleObject,
                            public QAccessibleTextInterface,
                            public QAccessibleActionInterface {
public:
    explicit TextInputAccessible(QQuickItem *input);

    // Once per process, after the application object exists; later calls change nothing.
    static void install();

    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text kind) const override;
    void setText(QAccessible::Text kind, const QString &text) override;
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    // The text as shown: the field's own, or for a hidden one what stands in its place.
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
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QQuickItem *input() const { return static_cast<QQuickItem *>(object()); }
    QObject *attached() const;
    bool hidesText() const;
    QString shownText() const;
};
