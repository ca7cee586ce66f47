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
    // QPointer turns null when its object is destroyed, and it is tested when the reply arrives,
    // not when the request is sent. A null context given from the start therefore silences the
    // callback as well.
    return [context = QPointer<QObject>(context), done = std::move(done)](Result<void> outcome) {
        if (context && done)
            done(std::move(outcome));
    };
}

} // namespace

KnowledgeBaseService::KnowledgeBaseService(SectionContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_table(table, context, this)
    , m_now(&IsoDateTime::nowMicros)
{
    // No limit: the read pages through the server's row cap until it has every row.
    m_table.setQuery([] {
        return PostgrestQuery(table).order(QStringLiteral("priority"), PostgrestQuery::Direction::Descending);
    });
    m_table.onRows([this](const JsonRows &rows) { takeRows(rows); });
    // Whoever asked for the read hears of its failure; the list stays as it was.
    m_table.onFailure([this](const QString &) { emit changed(); });
    connect(&m_table, &LiveTable::loadingChanged, this, [this] {
        emit loadingChanged();
        // The end of a read is told once its rows are in place, or its failure known.
        if (m_table.loading())
            emit changed();
    });
}

void KnowledgeBaseService::loadEntries(QObject *context, Done done)
{
    m_table.load(guarded(context, std::move(done)));
}

void KnowledgeBaseService::takeRows(const JsonRows &rows)
{
    QList<KnowledgeBaseEntry> entries;
    entries.reserve(rows.size());
    for (const QJsonObject &row : rows) {
        Result<KnowledgeBaseEntry> entry = KnowledgeBaseEntry::fromJson(row);
        if (!entry.ok()) {
            m_table.refuse(entry.error());
            return;
        }
        entries.append(std::move(entry.value()));
    }
    m_entries = std::move(entries);
    emit changed();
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
    // The query is lower-cased once, and the entries bring their own lower-case copies, so "ENVIO"
    // finds "Envio, entrega".
    const QString wanted = query.toLower();
    QList<KnowledgeBaseEntry> found;
    for (const KnowledgeBaseEntry &entry : entries) {
        // The keywords are one text, so a match may run across a comma: "io, en" also finds
        // "envio, entrega".
        if (entry.keywordsLower().contains(wanted) || entry.answerLower().contains(wanted))
            found.append(entry);
    }
    return found;
}

KnowledgeBaseService::Done KnowledgeBaseService::thenReload(QObject *context, Done done)
{
    // The context is held weakly because it may be destroyed before the write is answered.
    // loadEntries then receives null, and its guard drops the callback while the list is still
    // refreshed.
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
    PostgrestClient(*m_context.client())
        .insert(table, entry.toJson(m_now()), this, thenReload(context, std::move(done)));
}

void KnowledgeBaseService::updateEntry(const QString &id, const KnowledgeBaseEntry &entry, QObject *context,
                                       Done done)
{
    PostgrestClient(*m_context.client())
        .update(table, id, entry.toJson(m_now()), this, thenReload(context, std::move(done)));
}

void KnowledgeBaseService::deleteEntry(const QString &id, QObject *context, Done done)
{
    PostgrestClient(*m_context.client()).remove(table, id, this, thenReload(context, std::move(done)));
}

void KnowledgeBaseService::toggleActive(const QString &id, bool active, QObject *context, Done done)
{
    PostgrestClient(*m_context.client())
        .update(table, id, nlohmann::ordered_json{{"active", active}}, this,
                thenReload(context, std::move(done)));
}
