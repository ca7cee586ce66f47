#pragma once

#include "common/section_context.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The state of the create-user page: the three fields as typed, the message under each after
// the last press of the button, the chosen role, and the creation under way.
//
// The page is closed by whoever shows it, on finished() or by its back control; this object
// goes with it, so a reply that arrives after the page closed shows nothing.
class AdminCreateUserScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString phone READ phone WRITE setPhone NOTIFY phoneChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString nameError READ nameError NOTIFY errorsChanged)
    Q_PROPERTY(QString phoneError READ phoneError NOTIFY errorsChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY errorsChanged)
    Q_PROPERTY(QStringList offeredRoles READ offeredRoles CONSTANT)
    Q_PROPERTY(QString role READ role NOTIFY roleChanged)
    Q_PROPERTY(int roleIndex READ roleIndex NOTIFY roleChanged)
    Q_PROPERTY(QString roleDescription READ roleDescription NOTIFY roleChanged)
    Q_PROPERTY(bool creating READ creating NOTIFY creatingChanged)
    // The users section's context, which the list hands the page it opens.
    Q_PROPERTY(SectionContext *context READ context WRITE setContext NOTIFY contextChanged REQUIRED)

public:
    // How long the page stays after a creation, so the message is seen over it.
    static constexpr int closeDelayMs = 500;

    explicit AdminCreateUserScreenState(QObject *parent = nullptr);

    SectionContext *context() const { return m_context; }
    void setContext(SectionContext *context);

    QString name() const { return m_name; }
    QString phone() const { return m_phone; }
    QString password() const { return m_password; }
    void setName(const QString &name);
    void setPhone(const QString &phone);
    void setPassword(const QString &password);
    QString nameError() const { return m_nameError; }
    QString phoneError() const { return m_phoneError; }
    QString passwordError() const { return m_passwordError; }
    static QStringList offeredRoles();
    QString role() const { return m_role; }
    int roleIndex() const;
    QString roleDescription() const;
    bool creating() const { return m_creating; }

    // The creation's limit; 10 s unless a test wants it shorter.
    void setTimeLimitMs(int ms) { m_timeLimitMs = ms; }

    Q_INVOKABLE void chooseRole(int index);
    // The button: checks the fields, then creates the account.
    Q_INVOKABLE void createUser();
    // The symbol and colour of a role value (a person, dark grey, for any other value).
    Q_INVOKABLE QString roleIcon(const QString &role) const;
    Q_INVOKABLE QColor roleColor(const QString &role) const;

signals:
    void nameChanged();
    void phoneChanged();
    void passwordChanged();
    void errorsChanged();
    void roleChanged();
    void creatingChanged();
    void contextChanged();
    // A creation succeeded and its moment has passed: the page closes now.
    void finished();

private:
    bool checkFields();
    void setCreating(bool creating);
    void setRole(const QString &role);
    void fail(const QString &failure);
    void succeed();

    QString m_name;
    QString m_phone;
    QString m_password;
    QString m_nameError;
    QString m_phoneError;
    QString m_passwordError;
    QString m_role;
    bool m_creating = false;
    int m_timeLimitMs;
    SectionContext *m_context = nullptr;
};
