/*
 * Runs the login form's two validators over tables of typed texts and compares the message each
 * returns, where an empty message means the text passes. Each test slot takes its rows from the
 * "_data" slot of the same name. The validators are called statically and the rows share no state,
 * so their order does not matter.
 */
#include "app/login_validator.h"

#include <QTest>

// The login form's messages, field by field: the first failing row of a field wins and the
// text is checked as typed, without trimming.
class LoginValidatorTest : public QObject {
    Q_OBJECT

private slots:
    void email_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << ""
                               << "Por favor ingresa tu correo";
        // One blank gets past the check for empty text and fails on the missing "@", so the second
        // message is expected here and not the first.
        QTest::newRow("single space is not empty") << " "
                                                   << "Ingresa un correo válido";
        QTest::newRow("no at sign") << "admin.velora.test"
                                    << "Ingresa un correo válido";
        QTest::newRow("plain address") << "admin@velora.test"
                                       << "";
        QTest::newRow("spaces around pass") << "  admin@velora.test  "
                                            << "";
        QTest::newRow("an at sign is all it takes") << "@"
                                                    << "";
    }

    void email()
    {
        QFETCH(QString, email);
        QFETCH(QString, message);
        QCOMPARE(LoginValidator::validateEmail(email), message);
    }

    void password_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << ""
                               << "Por favor ingresa tu contraseña";
        QTest::newRow("five characters") << "12345"
                                         << "La contraseña debe tener al menos 6 caracteres";
        // Six is the smallest length that passes; the row above, one character shorter, is
        // refused.
        QTest::newRow("six characters") << "123456"
                                        << "";
        QTest::newRow("spaces count") << "      "
                                      << "";
        // The blank counts as a character but brings the length only to five, one below the
        // minimum.
        QTest::newRow("five with a space") << "abc d"
                                           << "La contraseña debe tener al menos 6 caracteres";
        QTest::newRow("accented letters count once") << QStringLiteral("ñáéíóú") << "";
    }

    void password()
    {
        QFETCH(QString, password);
        QFETCH(QString, message);
        QCOMPARE(LoginValidator::validatePassword(password), message);
    }
};

// No application object is created, which is enough for functions that take a text and return one.
// A test that needs an event loop would need another main macro.
QTEST_APPLESS_MAIN(LoginValidatorTest)
#include "login_validator_test.moc"
