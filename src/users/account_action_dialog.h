#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <utility>

// The one dialog of the users list that is open at a time: a confirmation (delete, switch off
// or on), the new password, or the new role. The list fills it and says what its confirm button
// does; the view only shows it and reports the buttons. Either button closes it, and what was
// typed in it goes with it; any way of closing it other than the confirm button sends nothing.
class AccountActionDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by AdminUsersListScreenState")
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
    Q_PROPERTY(Kind kind READ kind NOTIFY contentChanged)
    Q_PROPERTY(QString title READ title NOTIFY contentChanged)
    Q_PROPERTY(QString text READ text NOTIFY contentChanged)
    Q_PROPERTY(QString confirmText READ confirmText NOTIFY contentChanged)
    // The confirm button's colour: red for a destructive step, green to switch an account on,
    // the brand colour otherwise.
    Q_PROPERTY(QColor confirmColor READ confirmColor NOTIFY contentChanged)
    // The role drop-down: the offered roles, and the entry chosen (-1: none).
    Q_PROPERTY(QStringList roles READ roles CONSTANT)
    Q_PROPERTY(int roleIndex READ roleIndex NOTIFY roleIndexChanged)
    // The new password's field, as typed.
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)

public:
    enum class Kind { Confirm, Password, Role };
    Q_ENUM(Kind)

    struct Content {
        Kind kind = Kind::Confirm;
        QString title;
        QString text;
        QString confirmText;
        QColor confirmColor;
    };

    // What the confirm button does, with the dialog's content still at hand; the dialog closes
    // after it.
    using Confirm = std::function<void()>;

    explicit AccountActionDialogState(QObject *parent = nullptr);

    bool isOpen() const { return m_open; }
    Kind kind() const { return m_content.kind; }
    QString title() const { return m_content.title; }
    QString text() const { return m_content.text; }
    QString confirmText() const { return m_content.confirmText; }
    QColor confirmColor() const { return m_content.confirmColor; }
    static QStringList roles();
    int roleIndex() const { return m_roleIndex; }
    QString password() const { return m_password; }
    void setPassword(const QString &password);
    // The role chosen in the drop-down; empty when none is.
    QString chosenRole() const;

    // Opens with this content; the password starts empty and the drop-down on `role` when it
    // is one of the offered ones, on nothing otherwise.
    void show(const Content &content, Confirm confirm, const QString &role = QString());

    Q_INVOKABLE void chooseRole(int index);
    // The confirm button.
    Q_INVOKABLE void confirm();
    // "Cancelar", Escape, a click beside the dialog.
    Q_INVOKABLE void dismiss();

signals:
    void openChanged();
    void contentChanged();
    void roleIndexChanged();
    void passwordChanged();

private:
    void close();

    bool m_open = false;
    Content m_content;
    Confirm m_confirm;
    int m_roleIndex = -1;
    QString m_password;
};
