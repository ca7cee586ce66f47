/*
 * Reads a table and reads it again whenever the realtime channel reports a change. load() takes a
 * ticket, sends the query and leaves the reply to deliver(), which lets only the newest read touch
 * the loading flag and the row handlers. Client and messages are looked up through the context at
 * each use, from the owner when there is one, else from the context given at construction.
 */
#include "common/live_table.h"

#include "backend/realtime_client.h"
#include "backend/supabase_client.h"
#include "common/section_context.h"
#include "common/section_state.h"

LiveTable::LiveTable(QString table, SectionState &owner)
    : QObject(&owner)
    , m_table(std::move(table))
    , m_owner(&owner)
{
}

LiveTable::LiveTable(QString table, SectionContext &context, QObject *parent)
    : QObject(parent)
    , m_table(std::move(table))
    , m_context(&context)
{
}

LiveTable::~LiveTable()
{
    // The channel is obtained through the client's RealtimeClient and handed back there, which
    // needs a client that can still be reached.
    if (m_channel && client())
        RealtimeClient::of(*client()).releaseChannel(m_channel, this);
}

SectionContext *LiveTable::context() const
{
    return m_owner ? m_owner->context() : m_context;
}

SupabaseClient *LiveTable::client() const
{
    SectionContext *where = context();
    return where ? where->client() : nullptr;
}

SnackMessage LiveTable::failureMessage(const QString &error)
{
    return SnackMessage::of(SnackMessage::Error, QStringLiteral("Error: ") + error);
}

void LiveTable::showFailure(const QString &error) const
{
    if (SectionContext *where = context())
        where->messages().show(failureMessage(error));
}

void LiveTable::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

void LiveTable::load(ReadEnded ended)
{
    // Without a client no read starts: the loading flag stays as it was and ended is not called.
    SupabaseClient *backend = client();
    if (!backend)
        return;
    const quint64 ticket = m_reads.next();
    setLoading(true);
    const PostgrestQuery query = m_makeQuery ? m_makeQuery() : PostgrestQuery(m_table);
    // A handler for rows as written takes precedence; when it is set, m_onRows is not used.
    if (m_onWrittenRows) {
        PostgrestClient(*backend).selectAsWritten(
            query, this, [this, ticket, ended = std::move(ended)](const Result<WrittenJsonRows> &rows) {
                deliver(ticket, rows, m_onWrittenRows, ended);
            });
        return;
    }
    PostgrestClient(*backend).select(query, this,
                                     [this, ticket, ended = std::move(ended)](const Result<JsonRows> &rows) {
                                         deliver(ticket, rows, m_onRows, ended);
                                     });
}

// Ends a read of either row type: flag first, then the row or failure handler, and ended last, so
// that ended finds the rows already handled.
template<typename Rows, typename Handler>
void LiveTable::deliver(quint64 ticket, const Result<Rows> &rows, const Handler &onRows,
                        const ReadEnded &ended)
{
    const Result<void> outcome = rows.ok() ? Result<void>::success() : Result<void>::failure(rows.error());
    // If read 1 answers after read 2 has started, its rows and its error are dropped and the flag
    // stays set for read 2. Its ended callback still runs, so whoever waits on that read is
    // released.
    if (!m_reads.isLatest(ticket)) {
        if (ended)
            ended(outcome);
        return;
    }
    // The handlers may start another read; the flag must already say this one is over.
    setLoading(false);
    if (!rows.ok()) {
        fail(rows.error());
        if (ended)
            ended(outcome);
        return;
    }
    // Cleared before the handler runs, so that a refusal found afterwards belongs to these rows. A
    // refusal turns a successful read into a failure, both for fail() and for ended.
    m_refusal.reset();
    if (onRows)
        onRows(rows.value());
    if (const std::optional<QString> refusal = std::exchange(m_refusal, std::nullopt)) {
        fail(*refusal);
        if (ended)
            ended(Result<void>::failure(*refusal));
        return;
    }
    if (ended)
        ended(outcome);
}

void LiveTable::fail(const QString &error)
{
    if (m_onFailure)
        m_onFailure(error);
    else
        showFailure(error);
}

void LiveTable::followChanges(const QString &channelName, const QString &filter)
{
    SupabaseClient *backend = client();
    // One channel per table object: a second call changes nothing, even with another name or
    // filter.
    if (!backend || m_channel)
        return;
    m_channel = RealtimeClient::of(*backend).channel(channelName);
    // Connected before subscribe(), so no state change of the subscription is missed.
    connect(m_channel, &RealtimeChannel::stateChanged, this, &LiveTable::feedStateChanged);
    m_channel
        ->onPostgresChanges({QStringLiteral("*"), QStringLiteral("public"), m_table, filter}, this,
                            [this](const PostgresChange &change) {
                                // A change that follows a rejoin skips m_onChange but still
                                // reloads, and the fresh read brings the rows up to date.
                                if (m_onChange && !change.afterRejoin())
                                    m_onChange(change);
                                load();
                            })
        ->subscribe();
    // feedState() answered Closed while there was no channel; now it answers with the channel's
    // own state, so listeners must read it again.
    emit feedStateChanged();
}

RealtimeChannel::State LiveTable::feedState() const
{
    return m_channel ? m_channel->state() : RealtimeChannel::State::Closed;
}
