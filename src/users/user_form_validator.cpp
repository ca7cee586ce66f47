/*
 * Judges each field with an emptiness test first, so that a blank form asks for the value before
 * it speaks of length or format; lengths go through characterCount.
 */
#include "users/user_form_validator.h"

#include <QRegularExpression>

QString UserFormValidator::validateName(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("El nombre es requerido");
    // "Ab " passes: the blank is the third character.
    if (characterCount(name) < minimumNameLength)
        return QStringLiteral("Mínimo 3 caracteres");
    return {};
}

QString UserFormValidator::validatePhone(const QString &phone)
{
    if (phone.isEmpty())
        return QStringLiteral("El teléfono es requerido");
    // \z rather than $: a trailing line break must not slip through, and [0-9] keeps digits of
    // other scripts out whatever the engine's options.
    static const QRegularExpression pattern(QStringLiteral("\\A\\+?[0-9]{8,15}\\z"));
    // The dashes leave a copy only: "+53-123456789" is matched as "+53123456789", whose 11 digits
    // lie within 8 to 15.
    QString digits = phone;
    digits.remove(QLatin1Char('-'));
    if (!pattern.match(digits).hasMatch())
        return QStringLiteral("Formato inválido (Ej: +53-123456789)");
    return {};
}

QString UserFormValidator::validatePassword(const QString &password)
{
    if (password.isEmpty())
        return QStringLiteral("La contraseña es requerida");
    if (!isLongEnoughPassword(password))
        return QStringLiteral("Mínimo 6 caracteres");
    return {};
}

bool UserFormValidator::isLongEnoughPassword(const QString &password)
{
    return characterCount(password) >= minimumPasswordLength;
}

int UserFormValidator::characterCount(const QString &text)
{
    int count = 0;
    for (int i = 0; i < text.size(); ++i) {
        // A surrogate pair advances twice but counts once; an unpaired half counts as one.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}
