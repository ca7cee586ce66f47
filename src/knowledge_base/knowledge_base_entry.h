#pragma once

#include "common/result.h"

#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QtGlobal>
#include <QtQml/qqmlregistration.h>
#include <nlohmann/json.hpp>
#include <optional>

// One answer of the bot's knowledge base: the keywords that trigger it (one text, commas as the
// user typed them; never split), the answer, its rank, whether it is in use and an optional
// category. Made whole and never changed in place.
class KnowledgeBaseEntry {
    Q_GADGET
    QML_VALUE_TYPE(knowledgeBaseEntry)
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString keywords READ keywords CONSTANT)
    Q_PROPERTY(QString answer READ answer CONSTANT)
    Q_PROPERTY(bool active READ active CONSTANT)
    // The category's text, empty when there is none.
    Q_PROPERTY(QString category READ categoryText CONSTANT)
    Q_PROPERTY(bool hasCategory READ hasCategory CONSTANT)
    // The priority in decimal digits: a 64-bit rank does not fit a JavaScript number.
    Q_PROPERTY(QString priorityText READ priorityText CONSTANT)

public:
    static constexpr qint64 defaultPriority = 50;

    KnowledgeBaseEntry() = default;
    KnowledgeBaseEntry(QString id, QString keywords, QString answer, qint64 priority, bool active,
                       std::optional<QString> category, qint64 createdAtMicros);

    // A row of the table. "id" and "created_at" are required; "keywords" and "answer" fall back
    // to the empty text, "priority" to 50, "active" to true, "category" to none. A value of the
    // wrong type (a priority that is text or not a whole number, an "active" that is no
    // boolean…) makes the row unreadable, and the failure names the row and the column.
    static Result<KnowledgeBaseEntry> fromJson(const QJsonObject &row);

    // The record written to the table, keys in this order: "keywords", "answer", "priority",
    // "active", "category" (null when there is none), "updated_at" (the given instant as the
    // local clock with its offset). Never "id" or "created_at": the backend sets both and an
    // update leaves them be.
    nlohmann::ordered_json toJson(qint64 nowMicros) const;

    // How "updated_at" is written for an instant: with the offset, since a database takes a
    // time without a zone for UTC and would store the local clock hours off.
    static QString updatedAtText(qint64 instantMicros);

    const QString &id() const { return m_id; }
    const QString &keywords() const { return m_keywords; }
    const QString &answer() const { return m_answer; }
    qint64 priority() const { return m_priority; }
    bool active() const { return m_active; }
    const std::optional<QString> &category() const { return m_category; }
    bool hasCategory() const { return m_category.has_value(); }
    QString categoryText() const { return m_category.value_or(QString()); }
    QString priorityText() const { return QString::number(m_priority); }
    // Microseconds since the epoch.
    qint64 createdAtMicros() const { return m_createdAtMicros; }
    // The keywords and the answer in lower case, made once: the search compares every entry
    // on every keystroke.
    const QString &keywordsLower() const { return m_keywordsLower; }
    const QString &answerLower() const { return m_answerLower; }

    friend bool operator==(const KnowledgeBaseEntry &, const KnowledgeBaseEntry &) = default;

private:
    QString m_id;
    QString m_keywords;
    QString m_answer;
    qint64 m_priority = defaultPriority;
    bool m_active = true;
    std::optional<QString> m_category;
    qint64 m_createdAtMicros = 0;
    QString m_keywordsLower;
    QString m_answerLower;
};

Q_DECLARE_METATYPE(KnowledgeBaseEntry)
