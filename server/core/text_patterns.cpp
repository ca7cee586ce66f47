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
    // PostgreSQL lets '.' and '%' cross line ends.
    QRegularExpression::PatternOptions options = QRegularExpression::DotMatchesEverythingOption;
    if (insensitive)
        options |= QRegularExpression::CaseInsensitiveOption;
    return options;
}

template<bool Like> void matchFunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // The pattern is compiled once per statement: SQLite keeps it beside the argument.
    auto *expression = static_cast<QRegularExpression *>(sqlite3_get_auxdata(context, 1));
    std::unique_ptr<QRegularExpression> made;
    if (!expression) {
        const QString pattern = argumentText(argv[1]);
        const std::optional<QString> source = Like ? TextPatterns::likeAsRegex(pattern) : pattern;
        if (!source) {
            sqlite3_result_error(context, "LIKE pattern must not end with escape character", -1);
            return;
        }
        made = std::make_unique<QRegularExpression>(*source, optionsFor(sqlite3_value_int(argv[2]) != 0));
        if (!made->isValid()) {
            sqlite3_result_error(context, "invalid regular expression", -1);
            return;
        }
        made->optimize();
        expression = made.get();
    }
    // UTF-16 straight from SQLite, which keeps it with the value: no copy per row.
    const auto *text = static_cast<const QChar *>(sqlite3_value_text16(argv[0]));
    const QStringView subject(text, sqlite3_value_bytes16(argv[0]) / 2);
    const bool matched = expression->match(subject).hasMatch();
    if (made) {
        sqlite3_set_auxdata(context, 1, made.release(),
                            [](void *p) { delete static_cast<QRegularExpression *>(p); });
    }
    sqlite3_result_int(context, matched ? 1 : 0);
}

} // namespace

std::optional<QString> TextPatterns::likeAsRegex(const QString &like)
{
    QString regex = QStringLiteral("\\A(?:");
    for (qsizetype i = 0; i < like.size(); ++i) {
        const QChar c = like.at(i);
        if (c == QLatin1Char('\\')) {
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
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    return db &&
           sqlite3_create_function_v2(db, "velora_like", 3, flags, nullptr, &matchFunction<true>, nullptr,
                                      nullptr, nullptr) == SQLITE_OK &&
           sqlite3_create_function_v2(db, "velora_regex", 3, flags, nullptr, &matchFunction<false>, nullptr,
                                      nullptr, nullptr) == SQLITE_OK;
}

} // namespace vserver
