/*
 * Checks each login field from empty to malformed and returns the first message that applies.
 */
#include "app/login_validator.h"

QString LoginValidator::validateEmail(const QString &email)
{
    if (email.isEmpty())
        return QStringLiteral("Por favor ingresa tu correo");
    // Only the presence of the sign is checked, so "a@" passes.
    if (!email.contains(QLatin1Char('@')))
        return QStringLiteral("Ingresa un correo válido");
    return {};
}

QString LoginValidator::validatePassword(const QString &password)
{
    if (password.isEmpty())
        return QStringLiteral("Por favor ingresa tu contraseña");
    // Five characters fail, six pass; the message repeats the number as text.
    if (password.size() < minimumPasswordLength)
        return QStringLiteral("La contraseña debe tener al menos 6 caracteres");
    return {};
}
