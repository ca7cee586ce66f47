#pragma once

#include "common/live_table.h"
#include "common/result.h"
#include "knowledge_base/knowledge_base_entry.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class SectionContext;

// The bot's knowledge base as the console last read it, shared by every visit of its section:
// a screen opened later shows this list until its own load ends.
//
// Every change goes to the backend and is followed by a reload of the whole list; the list is
// never edited here. Listeners hear `changed` whenever the list or the loading flag changes.
//
// Loads overlap freely (a write's reload, the screen's own reload right after). The table is a
// LiveTable, so only the reply of the latest one is applied: an earlier read may have been
// answered from before a later write, and must not bring back what that write changed. The
// flag stays set until the latest load ends. Each caller still hears how its own read went.
//
// Every operation reports to `done` only while `context` lives; the work itself goes on, since
// the service outlives every screen.
class KnowledgeBaseService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY loadingChanged)

public:
    using Done = std::function<void(Result<void>)>;

    static inline const QString table = QStringLiteral("knowledge_base_velora");

    // Works through the client of the sections' context, which shares one service among them.
    KnowledgeBaseService(SectionContext &context, QObject *parent);

    // Reads every row, highest priority first and rows without one last. One unreadable row
    // fails the load, which then leaves the list as it was.
    void loadEntries(QObject *context, Done done);

    // The entries, in list order, whose keywords or else answer contain the query, both
    // lower-cased; the empty query gives the list itself. Blanks count and accents are not
    // folded; category and priority are not searched.
    QList<KnowledgeBaseEntry> searchEntries(const QString &query) const;
    static QList<KnowledgeBaseEntry> search(const QList<KnowledgeBaseEntry> &entries, const QString &query);

    // Inserts the entry's written record, then reloads.
    void addEntry(const KnowledgeBaseEntry &entry, QObject *context, Done done);
    // Writes the entry's record into the row whose "id" is `id` (the entry's own id is not
    // consulted), then reloads.
    void updateEntry(const QString &id, const KnowledgeBaseEntry &entry, QObject *context, Done done);
    void deleteEntry(const QString &id, QObject *context, Done done);
    // Sends {"active": active} and nothing else, not even "updated_at"; then reloads.
    void toggleActive(const QString &id, bool active, QObject *context, Done done);

    const QList<KnowledgeBaseEntry> &entries() const { return m_entries; }
    bool isLoading() const { return m_table.loading(); }

    // The clock of "updated_at" (microseconds since the epoch); the system clock by default.
    void setClock(std::function<qint64()> nowMicros) { m_now = std::move(nowMicros); }

signals:
    void changed();
    void loadingChanged();

private:
    // A write's outcome: on success the reload, whose outcome is the write's.
    Done thenReload(QObject *context, Done done);

    void takeRows(const JsonRows &rows);

    SectionContext &m_context;
    LiveTable m_table;
    std::function<qint64()> m_now;
    QList<KnowledgeBaseEntry> m_entries;
};
