/*
 * Keeps the bindings of one feed channel, hands changes to the listeners that match, and records
 * the channel's state with its signals. RealtimeClient does the rest as a friend: it joins once
 * subscribe() has marked the channel wanted, writes the server's ids into the bindings, and calls
 * dispatch() for changes and notifyRejoined() after a join that may follow a gap. A listener can
 * remove the channel in mid-call, so both loops check the state after each one.
 */
#include "backend/realtime_channel.h"

#include "backend/realtime_client.h"

#include <QJsonArray>

RealtimeChannel::RealtimeChannel(RealtimeClient &client, QString name)
    : QObject(&client)
    , m_client(client)
    , m_name(std::move(name))
{
    m_joinTimeout.setSingleShot(true);
    m_rejoinTimer.setSingleShot(true);
    m_rejoinNoticeTimer.setSingleShot(true);
    connect(&m_rejoinNoticeTimer, &QTimer::timeout, this, &RealtimeChannel::notifyRejoined);
}

RealtimeChannel *RealtimeChannel::onPostgresChanges(const PostgresChangesFilter &filter, QObject *context,
                                                    PostgresChangeListener listener)
{
    // The server id stays empty until the reply to a join brings one.
    m_bindings.append({filter, context, std::move(listener), std::nullopt});
    return this;
}

void RealtimeChannel::subscribe()
{
    if (m_wanted)
        return;
    // Set before connecting, because onSocketConnected() joins only wanted channels and
    // scheduleReconnect() retries only for them.
    m_wanted = true;
    // Subscribed while the feed is down: whatever the section reads now may be stale by the
    // time the feed is back.
    if (!m_client.m_socketOpen && m_client.m_everConnected)
        m_mayHaveMissedChanges = true;
    m_client.ensureConnected();
    if (m_client.m_socketOpen)
        m_client.join(this);
    emit m_client.channelsChanged();
}

void RealtimeChannel::setState(State state)
{
    if (state != State::Refused)
        m_refusal.clear();
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
    emit m_client.channelsChanged();
}

void RealtimeChannel::refuse(const QString &reason)
{
    m_mayHaveMissedChanges = true;
    // Compared here and not left to setState(), which stays silent when only the reason differs.
    const bool changed = m_state != State::Refused || m_refusal != reason;
    m_state = State::Refused;
    m_refusal = reason;
    if (!changed)
        return;
    emit stateChanged(m_state);
    emit m_client.channelsChanged();
}

void RealtimeChannel::dispatch(const QJsonObject &payload)
{
    const QJsonObject data = payload.value(QLatin1String("data")).toObject();
    PostgresChange change;
    change.type = data.value(QLatin1String("type")).toString();
    change.schema = data.value(QLatin1String("schema")).toString();
    change.table = data.value(QLatin1String("table")).toString();
    change.commitTimestamp = data.value(QLatin1String("commit_timestamp")).toString();
    change.record = data.value(QLatin1String("record")).toObject();
    change.oldRecord = data.value(QLatin1String("old_record")).toObject();
    // Listeners take an empty type as the notice after a rejoin, so a frame without one must not
    // reach them.
    if (change.type.isEmpty())
        return;

    const QJsonValue idsValue = payload.value(QLatin1String("ids"));
    const QJsonArray ids = idsValue.toArray();
    // Listeners may remove the channel; work on a copy of the bindings.
    const QList<Binding> bindings = m_bindings;
    QPointer<RealtimeChannel> alive(this);
    for (const Binding &binding : bindings) {
        bool matches = false;
        // With ids [7, 9], a binding whose server id is 9 matches and one with 8 does not, even on
        // the same table. Schema and table decide only when either side has no ids.
        if (idsValue.isArray() && binding.serverId) {
            for (const QJsonValue &id : ids)
                matches = matches || id.toInteger() == *binding.serverId;
        } else {
            matches = binding.filter.schema == change.schema && binding.filter.table == change.table;
        }
        const QString &event = binding.filter.event;
        matches =
            matches && (event == QLatin1String("*") || event.compare(change.type, Qt::CaseInsensitive) == 0);
        if (matches && binding.context && binding.listener)
            binding.listener(change);
        // Removal sets Leaving at once but deletes the channel later, so the pointer alone would
        // not stop the loop.
        if (!alive || m_state != State::Joined)
            return;
    }
}

void RealtimeChannel::notifyRejoined()
{
    // Both the grace timer and the server's "system" frame lead here; the first to come gives the
    // notice.
    if (!m_rejoinNoticePending)
        return;
    m_rejoinNoticePending = false;
    m_rejoinNoticeTimer.stop();
    const QList<Binding> bindings = m_bindings;
    QPointer<RealtimeChannel> alive(this);
    for (const Binding &binding : bindings) {
        if (binding.context && binding.listener)
            binding.listener(PostgresChange{});
        if (!alive || m_state != State::Joined)
            return;
    }
}
