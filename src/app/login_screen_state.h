#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The login screen's state: validation messages, the loading flag and the hidden password.
// Signs in through AuthService; a reply that arrives after the screen closed is dropped.
class LoginScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool passwordHidden READ passwordHidden NOTIFY passwordHiddenChanged)
    Q_PROPERTY(QString emailError READ emailError NOTIFY errorsChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY errorsChanged)

public:
    explicit LoginScreenState(QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    bool passwordHidden() const { return m_passwordHidden; }
    QString emailError() const { return m_emailError; }
    QString passwordError() const { return m_passwordError; }

    Q_INVOKABLE void togglePasswordHidden();
    // The button: validates both fields; when both pass, signs in with the e-mail trimmed and
    // the password as typed. A failure shows "Error: " and the backend's description in red.
    Q_INVOKABLE void login(const QString &email, const QString &password);

signals:
    void loadingChanged();
    void passwordHiddenChanged();
    void errorsChanged();
    // Signed in: the screen gives way to the home shell.
    void signedIn();

private:
    void setLoading(bool loading);

    bool m_loading = false;
    bool m_passwordHidden = true;
    QString m_emailError;
    QString m_passwordError;
};
