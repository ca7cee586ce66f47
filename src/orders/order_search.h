#pragma once

#include "backend/postgrest_query.h"

#include <QList>
#include <QString>

// What a search in the orders section asks the backend for, as conditions of which an order must
// meet one: its number (the short one on the card, with or without "Pedido #", or the whole key),
// the customer's name, or the phone. Names are matched in any case and with or without accents,
// through a regular expression that both PostgreSQL and velora-server read alike (imatch), so the
// same search works against a hosted project.
class OrderSearch {
public:
    // No conditions for a blank text.
    static QList<PostgrestQuery::Condition> conditions(const QString &text);

    // The text as a regular expression found anywhere: each letter with or without its accent in
    // either case, blanks as any run of blanks, punctuation literal.
    static QString accentInsensitivePattern(const QString &text);
};
