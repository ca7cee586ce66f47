#include "knowledge_base/knowledge_base_service.h"

#include "backend/postgrest_client.h"
#include "backend/postgrest_query.h"
#include "common/iso_date_time.h"
#include "common/section_context.h"

#include <QPointer>

namespace {

// `done` as a callback that runs only while `context` lives.
KnowledgeBaseService::Done guarded(QObject *context, KnowledgeBaseService::Done done)
{
    return [context = QPointer<QObject>(context), done = std::move(done)](Result<void> outcome) {
        if (context && done)
            done(std::move(outcome));
    };
}

} // namespace

KnowledgeBaseService::KnowledgeBaseService(SectionContext &context, QObject *parent)
    : KnowledgeBaseService(context.client(), parent)
{
}

KnowledgeBaseService::KnowledgeBaseService(SupabaseClient *client, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_now(&IsoDateTime::nowMicros)
{
}

void KnowledgeBaseService::loadEntries(QObject *context, Done done)
{
    const quint64 load = m_loads.next();
    m_isLoading = true;
    emit changed();

    // No limit: the read pages through the server's row cap until it has every row.
    const PostgrestQuery query =
        PostgrestQuery(table).order(QStringLiteral("priority"), PostgrestQuery::Direction::Descending);
    PostgrestClient(*m_client).select(
        query, this, [this, load, done = guarded(context, std::move(done))](Result<JsonRows> read) {
            Result<void> outcome = Result<void>::success();
            QList<KnowledgeBaseEntry> entries;
            if (read.ok()) {
                entries.reserve(read.value().size());
                for (const QJsonObject &row : read.value()) {
                    Result<KnowledgeBaseEntry> entry = KnowledgeBaseEntry::fromJson(row);
                    if (!entry.ok()) {
                        outcome = Result<void>::failure(entry.error());
                        break;
                    }
                    entries.append(std::move(entry.value()));
                }
            } else {
                outcome = Result<void>::failure(read.error());
            }
            if (m_loads.isLatest(load)) {
                if (outcome.ok())
                    m_entries = std::move(entries);
                m_isLoading = false;
                emit changed();
            }
            done(std::move(outcome));
        });
}

QList<KnowledgeBaseEntry> KnowledgeBaseService::searchEntries(const QString &query) const
{
    return search(m_entries, query);
}

QList<KnowledgeBaseEntry> KnowledgeBaseService::search(const QList<KnowledgeBaseEntry> &entries,
                                                       const QString &query)
{
    if (query.isEmpty())
        return entries;
    const QString wanted = query.toLower();
    QList<KnowledgeBaseEntry> found;
    for (const KnowledgeBaseEntry &entry : entries) {
        if (entry.keywordsLower().contains(wanted) || entry.answerLower().contains(wanted))
            found.append(entry);
    }
    return found;
}

KnowledgeBaseService::Done KnowledgeBaseService::thenReload(QObject *context, Done done)
{
    return [this, context = QPointer<QObject>(context), done = std::move(done)](Result<void> written) {
        if (!written.ok()) {
            if (context && done)
                done(std::move(written));
            return;
        }
        // The caller may have gone meanwhile; the list is reloaded all the same.
        loadEntries(context, done);
    };
}

void KnowledgeBaseService::addEntry(const KnowledgeBaseEntry &entry, QObject *context, Done done)
{
    PostgrestClient(*m_client).insert(table, entry.toJson(m_now()), this,
                                      thenReload(context, std::move(done)));
}

void KnowledgeBaseService::updateEntry(const QString &id, const KnowledgeBaseEntry &entry, QObject *context,
                                       Done done)
{
    PostgrestClient(*m_client).update(table, id, entry.toJson(m_now()), this,
                                      thenReload(context, std::move(done)));
}

void KnowledgeBaseService::deleteEntry(const QString &id, QObject *context, Done done)
{
    PostgrestClient(*m_client).remove(table, id, this, thenReload(context, std::move(done)));
}

void KnowledgeBaseService::toggleActive(const QString &id, bool active, QObject *context, Done done)
{
    PostgrestClient(*m_client).update(table, id, nlohmann::ordered_json{{"active", active}}, this,
                                      thenReload(context, std::move(done)));
}
