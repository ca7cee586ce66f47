/*
 * Runs UserFormValidator's name, phone and password checks on typed text and compares the message
 * each returns, where an empty message means the field is accepted. Each check has a _data method
 * whose rows Qt Test feeds to it one by one. The rows sit mostly at the limits: three characters
 * for a name, eight to fifteen digits for a phone, six characters for a password.
 */
#include "users/user_form_validator.h"

#include <QTest>

// The account forms' checks, field by field, on the text exactly as typed: blanks count,
// dashes are ignored by the phone check only, and nothing else is forgiven.
class UsersFormValidatorTest : public QObject {
    Q_OBJECT

private slots:
    void name_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << ""
                               << "El nombre es requerido";
        QTest::newRow("two letters") << "Al"
                                     << "Mínimo 3 caracteres";
        QTest::newRow("three letters") << "Ana"
                                       << "";
        QTest::newRow("blanks count") << "   "
                                      << "";
        QTest::newRow("two letters and a blank") << "Al "
                                                 << "";
        // The emoji takes two UTF-16 units, so QString::size() gives 3 for this text. The refusal
        // expected here needs a count by code points, which gives 2.
        QTest::newRow("a letter outside the basic plane counts once")
            << QStringLiteral("A😀") << "Mínimo 3 caracteres";
    }
    void name()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        QCOMPARE(UserFormValidator::validateName(name), message);
    }

    void phone_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("message");
        const QString invalid = QStringLiteral("Formato inválido (Ej: +53-123456789)");
        QTest::newRow("empty") << "" << QStringLiteral("El teléfono es requerido");
        // Without its dash this is +53123456789: a leading plus and eleven digits, inside the
        // range of eight to fifteen.
        QTest::newRow("the hint's example") << "+53-123456789" << QString();
        QTest::newRow("a blank in place of the dash") << "+53 123456789" << invalid;
        QTest::newRow("eight digits") << "12345678" << QString();
        QTest::newRow("seven digits") << "1234567" << invalid;
        QTest::newRow("fifteen digits with a plus") << "+123456789012345" << QString();
        QTest::newRow("sixteen digits") << "1234567890123456" << invalid;
        // Dropping the dashes leaves 12345678, exactly the minimum of eight digits, so even
        // leading and trailing dashes do no harm.
        QTest::newRow("dashes anywhere") << "-1-2-3-4-5-6-7-8-" << QString();
        // Eight characters long but only seven digits, so the length must be measured after the
        // dashes are dropped.
        QTest::newRow("dashes do not count as digits") << "1234-567" << invalid;
        QTest::newRow("plus after the first digit") << "5+3123456789" << invalid;
        QTest::newRow("two pluses") << "++53123456789" << invalid;
        QTest::newRow("leading blank") << " 53123456789" << invalid;
        // In a regular expression, $ also matches just before a final line break, so a pattern
        // closed with $ alone would let this through.
        QTest::newRow("trailing line break") << "53123456789\n" << invalid;
        QTest::newRow("letters") << "53l23456789" << invalid;
        // Ten digits, a valid count, but Arabic-Indic ones. QChar::isDigit() accepts these, so it
        // cannot be the test for a digit here; only 0 to 9 pass.
        QTest::newRow("digits of another script") << QStringLiteral("٥٣١٢٣٤٥٦٧٨") << invalid;
        // The text is not empty as typed, so it gets the format message and not the "required"
        // one, though no digit remains without the dashes.
        QTest::newRow("only dashes") << "--------" << invalid;
    }
    void phone()
    {
        QFETCH(QString, phone);
        QFETCH(QString, message);
        QCOMPARE(UserFormValidator::validatePhone(phone), message);
    }

    void password_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << ""
                               << "La contraseña es requerida";
        QTest::newRow("five characters") << "12345"
                                         << "Mínimo 6 caracteres";
        QTest::newRow("six characters") << "123456"
                                        << "";
        QTest::newRow("six blanks") << "      "
                                    << "";
        // Six characters with the blanks, four without: trimming before the count would turn this
        // into a refusal.
        QTest::newRow("four letters between blanks") << " abcd "
                                                     << "";
        QTest::newRow("five blanks") << "     "
                                     << "Mínimo 6 caracteres";
        // Six UTF-16 units but three code points, so the count of 3 falls short of 6, as in the
        // name check.
        QTest::newRow("three symbols outside the basic plane")
            << QStringLiteral("😀😀😀") << "Mínimo 6 caracteres";
    }
    void password()
    {
        QFETCH(QString, password);
        QFETCH(QString, message);
        QCOMPARE(UserFormValidator::validatePassword(password), message);
        // The new-password dialog refuses exactly what the form refuses.
        QCOMPARE(UserFormValidator::isLongEnoughPassword(password), message.isEmpty());
    }
};

QTEST_APPLESS_MAIN(UsersFormValidatorTest)
#include "users_form_validator_test.moc"
