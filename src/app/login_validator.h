#pragma once

#include <QString>

// The login form's checks, run when the button is pressed, on the text as typed (not
// trimmed). Each returns the message shown under its field, or an empty text when it passes.
class LoginValidator {
public:
    static constexpr int minimumPasswordLength = 6;

    static QString validateEmail(const QString &email);
    static QString validatePassword(const QString &password);
};
