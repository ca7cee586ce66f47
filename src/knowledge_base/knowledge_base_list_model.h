#pragma once

#include "common/keyed_list_model.h"
#include "knowledge_base/knowledge_base_entry.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QtQml/qqmlregistration.h>
#include <utility>

// The entry cards of the knowledge base section, in the order they are shown, with the texts
// of their labels.
class KnowledgeBaseListModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by KnowledgeBaseScreenState")

public:
    enum Role {
        EntryRole = Qt::UserRole + 1, // the KnowledgeBaseEntry
        StateLabelRole,               // "ACTIVO" or "INACTIVO"
        PriorityLabelRole,            // "Prioridad: 80"
        KeywordsLabelRole,            // "Keywords: envio, entrega"
    };

    explicit KnowledgeBaseListModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<KnowledgeBaseEntry> &entries() const { return m_entries; }

    // Makes the model hold exactly these entries, in this order.
    void setEntries(const QList<KnowledgeBaseEntry> &entries);

    static QString stateLabel(const KnowledgeBaseEntry &entry);
    static QString priorityLabel(const KnowledgeBaseEntry &entry);
    static QString keywordsLabel(const KnowledgeBaseEntry &entry);

private:
    const KnowledgeBaseEntry *entryAt(int row) const;

    // The shown entries, and where each id sits among them: while the base class brings the
    // view's rows in step, a row's place may differ from its entry's.
    QList<KnowledgeBaseEntry> m_entries;
    QHash<QString, qsizetype> m_byId;
    // The row made for each entry last shown, reused while the entry is the same: a search
    // hands over thousands of unchanged entries per keystroke. It lives as long as the
    // section, so it holds no more than the entries seen during one visit.
    QHash<QString, std::pair<KnowledgeBaseEntry, QJsonObject>> m_rowCache;
};
