/*
 * Feeds the entry cards of a view. setEntries makes one JSON row per entry, stores the entries
 * with an index from id to position, and hands the rows to the base class. data goes the other
 * way: from the view's row to its key, and from the key through the index to the entry the labels
 * are made from.
 */
#include "knowledge_base/knowledge_base_list_model.h"

#include <QJsonObject>

namespace {

// What a card draws of an entry; a reload that changes none of it leaves the card alone.
QJsonObject cardRow(const KnowledgeBaseEntry &entry)
{
    // The category is null when there is none, so a change from none to an empty text still alters
    // the row.
    return QJsonObject{
        {QStringLiteral("id"), entry.id()},
        {QStringLiteral("keywords"), entry.keywords()},
        {QStringLiteral("answer"), entry.answer()},
        {QStringLiteral("priority"), entry.priorityText()},
        {QStringLiteral("active"), entry.active()},
        {QStringLiteral("category"), entry.hasCategory() ? QJsonValue(entry.categoryText()) : QJsonValue()},
        {QStringLiteral("created_at"), entry.createdAtMicros()},
    };
}

} // namespace

KnowledgeBaseListModel::KnowledgeBaseListModel(QObject *parent)
    : KeyedListModel(parent)
{
}

QString KnowledgeBaseListModel::stateLabel(const KnowledgeBaseEntry &entry)
{
    return entry.active() ? QStringLiteral("ACTIVO") : QStringLiteral("INACTIVO");
}

QString KnowledgeBaseListModel::priorityLabel(const KnowledgeBaseEntry &entry)
{
    return QStringLiteral("Prioridad: ") + entry.priorityText();
}

QString KnowledgeBaseListModel::keywordsLabel(const KnowledgeBaseEntry &entry)
{
    return QStringLiteral("Keywords: ") + entry.keywords();
}

const KnowledgeBaseEntry *KnowledgeBaseListModel::entryAt(int row) const
{
    // The lookup goes by key, not by row number. If the view still has A at row 0 while m_entries
    // already holds B, A, the key of A finds position 1. The pointer refers into m_entries and
    // must not be kept past the next setEntries.
    const auto found = m_byId.constFind(keyOf(rowAt(row)));
    return found == m_byId.cend() ? nullptr : &m_entries.at(*found);
}

QVariant KnowledgeBaseListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const KnowledgeBaseEntry *entry = entryAt(index.row());
    // A row whose entry the new list has dropped has no match until the base class removes it, and
    // gets an empty value.
    if (!entry)
        return {};
    switch (role) {
    case EntryRole:
        return QVariant::fromValue(*entry);
    case StateLabelRole:
        return stateLabel(*entry);
    case PriorityLabelRole:
        return priorityLabel(*entry);
    case KeywordsLabelRole:
        return keywordsLabel(*entry);
    default:
        return {};
    }
}

QHash<int, QByteArray> KnowledgeBaseListModel::roleNames() const
{
    return {{EntryRole, "entry"},
            {StateLabelRole, "stateLabel"},
            {PriorityLabelRole, "priorityLabel"},
            {KeywordsLabelRole, "keywordsLabel"}};
}

void KnowledgeBaseListModel::setEntries(const QList<KnowledgeBaseEntry> &entries)
{
    QList<QJsonObject> rows;
    rows.reserve(entries.size());
    for (const KnowledgeBaseEntry &entry : entries) {
        auto cached = m_rowCache.find(entry.id());
        // The whole entry is compared, not just its id, so an edited entry replaces its cached
        // row.
        if (cached == m_rowCache.end() || !(cached->first == entry))
            cached = m_rowCache.insert(entry.id(), {entry, cardRow(entry)});
        rows.append(cached->second);
    }
    // The entries and the index are replaced before setRows, since the view may call data while
    // the rows are being changed and must then find the new entries.
    m_entries = entries;
    m_byId.clear();
    m_byId.reserve(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i)
        m_byId.insert(entries.at(i).id(), i);
    setRows(rows);
}
