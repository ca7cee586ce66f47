#pragma once

#include <QString>
#include <optional>

struct sqlite3;

namespace vserver {

// PostgreSQL's pattern matching for a database that lacks it. LIKE and ILIKE take '%' for any
// run of characters, '_' for one, and '\' before a character to take it literally; a pattern may
// not end in that escape. ~ and ~* take a regular expression found anywhere in the text. On SQLite
// they are the functions velora_like(text, pattern, insensitive) and
// velora_regex(text, pattern, insensitive), NULL when the text or the pattern is.
class TextPatterns {
public:
    // The LIKE pattern as a regular expression over the whole text; nullopt when it ends in an
    // escape, which PostgreSQL refuses.
    static std::optional<QString> likeAsRegex(const QString &like);
    // Why the regular expression cannot be used, or nullopt when it can.
    static std::optional<QString> regexFault(const QString &pattern);

    // Adds the two functions to an SQLite connection.
    static bool installOn(sqlite3 *db);
};

} // namespace vserver
