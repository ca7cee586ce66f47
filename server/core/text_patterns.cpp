/*
 * Gives SQLite the LIKE and regular expression matching that PostgreSQL has built in. Both SQL
 * functions run through matchFunction, which builds a matcher from the pattern on first use,
 * leaves it with SQLite, and reuses it for later rows. LIKE has its own token walker, while
 * regular expressions go to QRegularExpression. The translation of LIKE into a regular expression
 * serves here only to refuse a bad pattern.
 */
#include "core/text_patterns.h"

#include <QRegularExpression>
#include <sqlite3.h>

namespace vserver {

namespace {

QString argumentText(sqlite3_value *value)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(value)),
                             sqlite3_value_bytes(value));
}

QRegularExpression::PatternOptions optionsFor(bool insensitive)
{
    // PostgreSQL lets '.' cross line ends.
    QRegularExpression::PatternOptions options = QRegularExpression::DotMatchesEverythingOption;
    if (insensitive)
        options |= QRegularExpression::CaseInsensitiveOption;
    return options;
}

// A compiled pattern, kept by SQLite beside its argument for the rest of the statement.
class Matcher {
public:
    // Virtual because SQLite's cleanup callback deletes matchers through this base.
    virtual ~Matcher() = default;
    virtual bool matches(QStringView text) const = 0;
};

class RegexMatcher : public Matcher {
public:
    RegexMatcher(const QString &pattern, bool insensitive)
        : m_expression(pattern, optionsFor(insensitive))
    {
        // Compiles the expression up front, as one matcher usually serves many rows.
        m_expression.optimize();
    }
    bool valid() const { return m_expression.isValid(); }
    bool matches(QStringView text) const override { return m_expression.match(text).hasMatch(); }

private:
    QRegularExpression m_expression;
};

// LIKE walked directly over the text, with one point to come back to after the last '%': a
// regular expression costs a hundred times more per row, and most searches are plain LIKEs.
class LikeMatcher : public Matcher {
public:
    // Checked beforehand: the pattern does not end in its escape.
    LikeMatcher(const QString &pattern, bool insensitive)
        : m_insensitive(insensitive)
    {
        // Turns the pattern into tokens once, folding literals here so that a row only has to fold
        // its text. Escaped characters become plain literals: 'a\%%' gives the literals 'a' and
        // '%', then one AnyRun.
        for (qsizetype i = 0; i < pattern.size(); ++i) {
            QChar c = pattern.at(i);
            if (c == QLatin1Char('\\') && i + 1 < pattern.size()) {
                m_tokens.append({Kind::Literal, fold(pattern.at(++i))});
            } else if (c == QLatin1Char('%')) {
                // Neighbouring '%' mean the same as one, so they share a token.
                if (m_tokens.isEmpty() || m_tokens.constLast().kind != Kind::AnyRun)
                    m_tokens.append({Kind::AnyRun, c});
            } else if (c == QLatin1Char('_')) {
                m_tokens.append({Kind::AnyOne, c});
            } else {
                m_tokens.append({Kind::Literal, fold(c)});
            }
        }
    }

    bool matches(QStringView text) const override
    {
        // i walks the text and j the tokens; star is the last '%' token seen, or -1, and mark is
        // the text position where what follows it was last tried. Take 'a%bc' on 'abbc': 'a'
        // matches, '%' sets star 1 and mark 1, 'b' matches, then 'c' fails on the second 'b'. So j
        // returns to 2 and i to 2, 'bc' matches, and both reach 4.
        const qsizetype n = text.size(), m = m_tokens.size();
        qsizetype i = 0, j = 0, star = -1, mark = 0;
        while (i < n) {
            if (j < m && m_tokens[j].kind == Kind::AnyOne) {
                i = next(text, i);
                ++j;
            } else if (j < m && m_tokens[j].kind == Kind::Literal && m_tokens[j].c == fold(text[i])) {
                ++i;
                ++j;
            } else if (j < m && m_tokens[j].kind == Kind::AnyRun) {
                star = j++;
                mark = i;
            } else if (star >= 0) {
                // The last '%' swallows one more character and the tokens after it are tried
                // again. Earlier '%' need no second try, because their shortest match already left
                // the most text for the rest.
                j = star + 1;
                mark = next(text, mark);
                i = mark;
            } else {
                return false;
            }
        }
        // The text is used up, so only a '%' can still match, as an empty run: 'a%' matches 'a'.
        // An empty pattern matches only empty text.
        while (j < m && m_tokens[j].kind == Kind::AnyRun)
            ++j;
        return j == m;
    }

private:
    enum class Kind { Literal, AnyOne, AnyRun };
    struct Token {
        Kind kind;
        QChar c;
    };

    QChar fold(QChar c) const { return m_insensitive ? c.toCaseFolded() : c; }
    // Past one character: a surrogate pair is one.
    static qsizetype next(QStringView text, qsizetype i)
    {
        return i + (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1);
    }

    bool m_insensitive;
    QList<Token> m_tokens;
};

template<bool Like> void matchFunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // Null on the first row, and again whenever SQLite has not kept the matcher, so the code must
    // be able to build it on any call. Slot 1 ties it to the pattern argument.
    auto *matcher = static_cast<Matcher *>(sqlite3_get_auxdata(context, 1));
    // Owns a new matcher until SQLite takes it over, so the error returns below free it.
    std::unique_ptr<Matcher> made;
    if (!matcher) {
        const QString pattern = argumentText(argv[1]);
        const bool insensitive = sqlite3_value_int(argv[2]) != 0;
        if constexpr (Like) {
            // Only the refusal matters here; the regular expression is thrown away.
            if (!TextPatterns::likeAsRegex(pattern)) {
                sqlite3_result_error(context, "LIKE pattern must not end with escape character", -1);
                return;
            }
            made = std::make_unique<LikeMatcher>(pattern, insensitive);
        } else {
            auto regex = std::make_unique<RegexMatcher>(pattern, insensitive);
            if (!regex->valid()) {
                sqlite3_result_error(context, "invalid regular expression", -1);
                return;
            }
            made = std::move(regex);
        }
        matcher = made.get();
    }
    // UTF-16 straight from SQLite, which keeps it with the value: no copy per row.
    const auto *text = static_cast<const QChar *>(sqlite3_value_text16(argv[0]));
    // The byte count is asked for after the text16 call, which may convert the value and change
    // its length. Two bytes make one QChar.
    const bool matched = matcher->matches(QStringView(text, sqlite3_value_bytes16(argv[0]) / 2));
    // Handed over only after matching, because SQLite may destroy the data at once; matcher must
    // not be used past this point.
    if (made)
        sqlite3_set_auxdata(context, 1, made.release(), [](void *p) { delete static_cast<Matcher *>(p); });
    sqlite3_result_int(context, matched ? 1 : 0);
}

} // namespace

std::optional<QString> TextPatterns::likeAsRegex(const QString &like)
{
    // \A and \z tie the match to the whole text; '$' would also accept a line end after it. 'a%b_'
    // becomes \A(?:a.*b.)\z. For '.' to cross line ends, the caller must set that option.
    QString regex = QStringLiteral("\\A(?:");
    for (qsizetype i = 0; i < like.size(); ++i) {
        const QChar c = like.at(i);
        if (c == QLatin1Char('\\')) {
            // Steps onto the escaped character; reaching the end instead means the escape has
            // nothing to escape.
            if (++i == like.size())
                return std::nullopt;
            regex += QRegularExpression::escape(like.at(i));
        } else if (c == QLatin1Char('%')) {
            regex += QStringLiteral(".*");
        } else if (c == QLatin1Char('_')) {
            regex += QLatin1Char('.');
        } else {
            regex += QRegularExpression::escape(c);
        }
    }
    return regex + QStringLiteral(")\\z");
}

std::optional<QString> TextPatterns::regexFault(const QString &pattern)
{
    const QRegularExpression expression(pattern);
    if (expression.isValid())
        return std::nullopt;
    return expression.errorString();
}

bool TextPatterns::installOn(sqlite3 *db)
{
    // Deterministic tells SQLite that equal arguments give equal results, so it may reuse one.
    // Functions belong to a single connection, so each one that matches patterns needs this call.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    return db &&
           sqlite3_create_function_v2(db, "velora_like", 3, flags, nullptr, &matchFunction<true>, nullptr,
                                      nullptr, nullptr) == SQLITE_OK &&
           sqlite3_create_function_v2(db, "velora_regex", 3, flags, nullptr, &matchFunction<false>, nullptr,
                                      nullptr, nullptr) == SQLITE_OK;
}

} // namespace vserver
