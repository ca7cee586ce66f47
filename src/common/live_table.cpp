#include "common/live_table.h"

#include "app/my_app.h"
#include "backend/realtime_client.h"
#include "backend/supabase_client.h"
#include "common/snack_queue.h"

LiveTable::LiveTable(QString table, QObject *parent)
    : QObject(parent)
    , m_table(std::move(table))
{
}

LiveTable::~LiveTable()
{
    if (m_channel && client())
        RealtimeClient::of(*client()).releaseChannel(m_channel, this);
}

SupabaseClient *LiveTable::client() const
{
    MyApp *app = MyApp::instance();
    return app ? app->client() : nullptr;
}

void LiveTable::showFailure(const QString &error)
{
    if (MyApp *app = MyApp::instance())
        app->snacks()->show(SnackMessage::Error, QStringLiteral("Error: ") + error);
}

void LiveTable::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

void LiveTable::load()
{
    SupabaseClient *backend = client();
    if (!backend)
        return;
    const quint64 ticket = m_reads.next();
    setLoading(true);
    const PostgrestQuery query = m_makeQuery ? m_makeQuery() : PostgrestQuery(m_table);
    if (m_onWrittenRows) {
        PostgrestClient(*backend).selectAsWritten(
            query, this,
            [this, ticket](const Result<WrittenJsonRows> &rows) { deliver(ticket, rows, m_onWrittenRows); });
        return;
    }
    PostgrestClient(*backend).select(
        query, this, [this, ticket](const Result<JsonRows> &rows) { deliver(ticket, rows, m_onRows); });
}

template<typename Rows, typename Handler>
void LiveTable::deliver(quint64 ticket, const Result<Rows> &rows, const Handler &onRows)
{
    if (!m_reads.isLatest(ticket))
        return;
    // The handlers may start another read; the flag must already say this one is over.
    setLoading(false);
    if (rows.ok()) {
        if (onRows)
            onRows(rows.value());
    } else if (m_onFailure) {
        m_onFailure(rows.error());
    }
}

void LiveTable::followChanges(const QString &channelName)
{
    SupabaseClient *backend = client();
    if (!backend || m_channel)
        return;
    m_channel = RealtimeClient::of(*backend).channel(channelName);
    connect(m_channel, &RealtimeChannel::stateChanged, this, &LiveTable::feedStateChanged);
    m_channel
        ->onPostgresChanges({QStringLiteral("*"), QStringLiteral("public"), m_table, {}}, this,
                            [this](const PostgresChange &change) {
                                if (m_onChange && !change.afterRejoin())
                                    m_onChange(change);
                                load();
                            })
        ->subscribe();
    emit feedStateChanged();
}

RealtimeChannel::State LiveTable::feedState() const
{
    return m_channel ? m_channel->state() : RealtimeChannel::State::Closed;
}
