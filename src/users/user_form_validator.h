#pragma once

#include <QString>

// The checks of the account forms (the create page's three fields and the new-password dialog),
// run when the send button is pressed, on the text exactly as typed: blanks count and nothing is
// trimmed. Each returns the message shown under its field, or an empty text when it passes.
class UserFormValidator {
public:
    static constexpr int minimumNameLength = 3;
    static constexpr int minimumPasswordLength = 6;

    static QString validateName(const QString &name);
    // Dashes are ignored by the check only; the number is sent with them.
    static QString validatePhone(const QString &phone);
    static QString validatePassword(const QString &password);

    // A password the backend will take: at least six characters, blanks included.
    static bool isLongEnoughPassword(const QString &password);
    // Characters as a person counts them: a letter outside the basic plane is one, not two.
    static int characterCount(const QString &text);
};
