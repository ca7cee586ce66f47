#include "orders/order_search.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

// The letters written with accents in the console's language, each with its variants.
QString variantsOf(QChar base)
{
    switch (base.unicode()) {
    case 'a':
        return QStringLiteral("aáàäâã");
    case 'e':
        return QStringLiteral("eéèëê");
    case 'i':
        return QStringLiteral("iíìïî");
    case 'o':
        return QStringLiteral("oóòöôõ");
    case 'u':
        return QStringLiteral("uúùüû");
    case 'n':
        return QStringLiteral("nñ");
    case 'c':
        return QStringLiteral("cç");
    default:
        return {};
    }
}

// The letter without its accent, in lower case ("É" → "e").
QChar baseLetter(QChar c)
{
    const QString decomposed = QString(c).normalized(QString::NormalizationForm_D);
    return decomposed.isEmpty() ? c : decomposed.at(0).toLower();
}

// Characters that mean something in a regular expression of either dialect.
bool isSpecial(QChar c)
{
    return QStringLiteral(".^$|?*+()[]{}\\").contains(c);
}

// A leading "Pedido", "#" and blanks in any mix, as the card writes the number.
const QRegularExpression &numberPrefix()
{
    static const QRegularExpression prefix(QStringLiteral("^(?:pedido)?\\s*#?\\s*"),
                                           QRegularExpression::CaseInsensitiveOption);
    return prefix;
}

} // namespace

QString OrderSearch::accentInsensitivePattern(const QString &text)
{
    QString pattern;
    bool inBlank = false;
    for (const QChar c : text.trimmed()) {
        if (c.isSpace()) {
            if (!inBlank)
                pattern += QStringLiteral("\\s+");
            inBlank = true;
            continue;
        }
        inBlank = false;
        const QString variants = c.isLetter() ? variantsOf(baseLetter(c)) : QString();
        if (!variants.isEmpty()) {
            // Both cases spelt out: a database in the C locale folds the case of ASCII letters only.
            pattern += QLatin1Char('[') + variants + variants.toUpper() + QLatin1Char(']');
        } else if (isSpecial(c)) {
            pattern += QLatin1Char('\\') + c;
        } else {
            pattern += c;
        }
    }
    return pattern;
}

QList<PostgrestQuery::Condition> OrderSearch::conditions(const QString &text)
{
    const QString wanted = text.trimmed();
    if (wanted.isEmpty())
        return {};
    QList<PostgrestQuery::Condition> conditions;

    // A number: the start of the key, in any case. Keys hold letters, digits and hyphens only.
    // Written as the card writes it ("Pedido #…", "#…"), it is nothing else.
    const qsizetype prefix = numberPrefix().match(wanted).capturedLength();
    const QString number = wanted.mid(prefix);
    static const QRegularExpression keyText(QStringLiteral("^[0-9A-Za-z-]+$"));
    const bool isKey = keyText.match(number).hasMatch();
    if (isKey)
        conditions.append({QStringLiteral("id"), QStringLiteral("ilike"), number + QLatin1Char('*')});
    if (isKey && prefix > 0)
        return conditions;

    // A name holds letters; text without any is not looked for among names.
    if (std::any_of(wanted.cbegin(), wanted.cend(), [](QChar c) { return c.isLetter(); }))
        conditions.prepend(
            {QStringLiteral("user_name"), QStringLiteral("imatch"), accentInsensitivePattern(wanted)});

    // A phone: its digits in order, whatever blanks or signs are written between them.
    static const QRegularExpression phoneText(QStringLiteral("^[0-9 +().-]*[0-9][0-9 +().-]*$"));
    if (phoneText.match(wanted).hasMatch()) {
        QStringList digits;
        for (const QChar c : wanted) {
            if (c.isDigit())
                digits.append(c);
        }
        const QString pattern = digits.join(QStringLiteral("[^0-9]*"));
        conditions.append({QStringLiteral("user_phone"), QStringLiteral("imatch"), pattern});
        conditions.append({QStringLiteral("remitter"), QStringLiteral("imatch"), pattern});
    }
    return conditions;
}
