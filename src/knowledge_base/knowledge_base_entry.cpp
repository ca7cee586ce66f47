/*
 * Reads a knowledge base row from JSON into an entry and turns an entry back into the record that
 * is written. fromJson goes column by column and stops at the first one it cannot read, so a
 * failure names one column and no half-filled entry ever comes out. The helpers keep three cases
 * apart: absent, usable and of the wrong type. Both directions use IsoDateTime for instants, which
 * are held as microseconds.
 */
#include "knowledge_base/knowledge_base_entry.h"

#include "common/iso_date_time.h"

#include <QCborValue>
#include <QJsonValue>
#include <QLatin1StringView>

namespace {

// These names serve both the lookup in fromJson and the failure texts. toJson spells its own keys,
// so a renamed column has to be changed in both places.
const QLatin1StringView kId("id");
const QLatin1StringView kKeywords("keywords");
const QLatin1StringView kAnswer("answer");
const QLatin1StringView kPriority("priority");
const QLatin1StringView kActive("active");
const QLatin1StringView kCategory("category");
const QLatin1StringView kCreatedAt("created_at");

// QJsonObject::value gives undefined for a missing key and null for a JSON null; both count as
// absent here.
bool isAbsent(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

// Names the row in a failure text, so whoever reads the log can find it in the table.
QString unreadable(const QJsonObject &row, QLatin1StringView column, const char *problem)
{
    const QJsonValue id = row.value(kId);
    const QString rowName = id.isString() ? QStringLiteral("knowledge base entry %1").arg(id.toString())
                                          : QStringLiteral("a knowledge base entry");
    // The three texts go in with one arg call, so a "%1" inside an id stays as it is and is not
    // filled in by a later replacement.
    return exceptionText(QStringLiteral("\"%1\" of %2 %3").arg(column, rowName, QLatin1String(problem)));
}

// An optional text column: absent or null gives the fall-back, a string itself, anything else
// nothing at all.
std::optional<std::optional<QString>> optionalText(const QJsonValue &value)
{
    // The outer optional says whether the column was readable, the inner one whether it held a
    // text. Null gives a filled outer with an empty inner, 5 gives an empty outer, and "" gives an
    // inner holding the empty text.
    if (isAbsent(value))
        return std::optional<QString>();
    if (!value.isString())
        return std::nullopt;
    return std::optional<QString>(value.toString());
}

// A JSON integer: Qt's reader keeps a whole number that fits 64 bits as one, so what reaches
// here as a double is a fraction or out of range.
std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    // QJsonValue reports every number as a double, while QCborValue tells integers apart: 80 comes
    // back as 80, but 80.5 gives nothing. Text and booleans are no integers either, so they are
    // refused by the same check.
    const QCborValue number = QCborValue::fromJsonValue(value);
    if (!number.isInteger())
        return std::nullopt;
    return number.toInteger();
}

} // namespace

// The lower-case copies are made from the members, because the parameters have been moved from by
// then. That relies on the header declaring m_keywords and m_answer before them, as members are
// initialised in declaration order.
KnowledgeBaseEntry::KnowledgeBaseEntry(QString id, QString keywords, QString answer, qint64 priority,
                                       bool active, std::optional<QString> category, qint64 createdAtMicros)
    : m_id(std::move(id))
    , m_keywords(std::move(keywords))
    , m_answer(std::move(answer))
    , m_priority(priority)
    , m_active(active)
    , m_category(std::move(category))
    , m_createdAtMicros(createdAtMicros)
    , m_keywordsLower(m_keywords.toLower())
    , m_answerLower(m_answer.toLower())
{
}

Result<KnowledgeBaseEntry> KnowledgeBaseEntry::fromJson(const QJsonObject &row)
{
    using Read = Result<KnowledgeBaseEntry>;

    const QJsonValue id = row.value(kId);
    // Only the type is checked, so an empty text passes as an id.
    if (!id.isString())
        return Read::failure(unreadable(row, kId, isAbsent(id) ? "is missing" : "is not a text"));

    const auto keywords = optionalText(row.value(kKeywords));
    if (!keywords)
        return Read::failure(unreadable(row, kKeywords, "is not a text"));
    const auto answer = optionalText(row.value(kAnswer));
    if (!answer)
        return Read::failure(unreadable(row, kAnswer, "is not a text"));
    const auto category = optionalText(row.value(kCategory));
    if (!category)
        return Read::failure(unreadable(row, kCategory, "is not a text"));

    qint64 priority = defaultPriority;
    const QJsonValue priorityValue = row.value(kPriority);
    if (!isAbsent(priorityValue)) {
        const std::optional<qint64> whole = wholeNumber(priorityValue);
        if (!whole)
            return Read::failure(unreadable(row, kPriority, "is not a whole number"));
        priority = *whole;
    }

    bool active = true;
    const QJsonValue activeValue = row.value(kActive);
    if (!isAbsent(activeValue)) {
        if (!activeValue.isBool())
            return Read::failure(unreadable(row, kActive, "is not a boolean"));
        active = activeValue.toBool();
    }

    // A value that is no string skips the parser and ends like a text that fails to parse. Only an
    // absent value is reported as missing.
    const QJsonValue createdAtValue = row.value(kCreatedAt);
    const std::optional<IsoDateTime> createdAt =
        createdAtValue.isString() ? IsoDateTime::parse(createdAtValue.toString()) : std::nullopt;
    if (!createdAt) {
        return Read::failure(
            unreadable(row, kCreatedAt, isAbsent(createdAtValue) ? "is missing" : "is not a date-time"));
    }

    // The category is passed on as an optional, so none and the empty text stay different; for
    // keywords and answer the two become the same empty text.
    return Read::success(KnowledgeBaseEntry(id.toString(), keywords->value_or(QString()),
                                            answer->value_or(QString()), priority, active, *category,
                                            createdAt->instantMicros()));
}

nlohmann::ordered_json KnowledgeBaseEntry::toJson(qint64 nowMicros) const
{
    // ordered_json keeps the keys in the order given here, where the plain json type would sort
    // them. A missing category is written as an explicit null instead of being left out, so an
    // update also clears a category stored earlier.
    return nlohmann::ordered_json{
        {"keywords", m_keywords.toStdString()},
        {"answer", m_answer.toStdString()},
        {"priority", m_priority},
        {"active", m_active},
        {"category",
         m_category ? nlohmann::ordered_json(m_category->toStdString()) : nlohmann::ordered_json()},
        {"updated_at", updatedAtText(nowMicros).toStdString()},
    };
}

QString KnowledgeBaseEntry::updatedAtText(qint64 instantMicros)
{
    return IsoDateTime::localText(instantMicros);
}
