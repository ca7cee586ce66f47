/*
 * Turns the signals of the realtime client into one display state and the texts that go with it.
 * Connection and channel signals lead to update(), which reads the client afresh; a scheduled
 * retry brings its delay and counts towards Offline. Changes of state go through setState(), which
 * also stops the countdown and drops an old refusal. The time of loss and the retry count span an
 * outage, and are reset when the feed is live or disconnected.
 */
#include "app/feed_status.h"

#include "app/my_app.h"
#include "backend/supabase_client.h"
#include "common/snack_queue.h"

#include <QQmlEngine>

namespace {

RealtimeClient &feedOfRoot()
{
    return RealtimeClient::of(*MyApp::instance()->client());
}

} // namespace

FeedStatus::FeedStatus(QObject *parent)
    : FeedStatus(feedOfRoot(), MyApp::instance()->snacks(), parent)
{
}

FeedStatus::FeedStatus(RealtimeClient &feed, SnackQueue *messages, QObject *parent)
    : QObject(parent)
    , m_feed(&feed)
    , m_messages(messages)
{
    // Often enough that the countdown never skips a second.
    m_tick.setInterval(250);
    connect(&m_tick, &QTimer::timeout, this, &FeedStatus::textChanged);
    connect(&feed, &RealtimeClient::connectionStateChanged, this, &FeedStatus::update);
    connect(&feed, &RealtimeClient::channelsChanged, this, &FeedStatus::update);
    connect(&feed, &RealtimeClient::reconnectScheduled, this, &FeedStatus::onReconnectScheduled);
    // The signals tell only of later changes; this call picks up the state the feed is already in.
    update();
}

FeedStatus *FeedStatus::create(QQmlEngine *, QJSEngine *)
{
    FeedStatus *status = MyApp::instance()->service<FeedStatus>();
    // The application root deletes its services itself, so the QML engine must not own this one.
    QJSEngine::setObjectOwnership(status, QJSEngine::CppOwnership);
    return status;
}

void FeedStatus::update()
{
    if (!m_feed)
        return;
    switch (m_feed->connectionState()) {
    case RealtimeClient::ConnectionState::Disconnected:
        // Cleared before setState(), whose signals make bindings read offlineSince again.
        m_lostAt = {};
        m_retries = 0;
        setState(State::Idle);
        break;
    case RealtimeClient::ConnectionState::Live:
        // A refusal is looked at first, so one refused channel outweighs whatever the others have
        // reached.
        if (const QString refusal = m_feed->channelRefusal(); !refusal.isEmpty()) {
            refuse(refusal);
        } else if (m_feed->channelsJoined()) {
            m_lostAt = {};
            m_retries = 0;
            setState(State::Live);
        } else if (m_state == State::Idle) {
            // Joins under way: until they are answered the state stays as it was.
            setState(State::Connecting);
        }
        break;
    case RealtimeClient::ConnectionState::Connecting:
        // Offline outlasts the attempts made meanwhile, here and under Reconnecting; otherwise the
        // title bar would flip at every retry.
        if (m_state != State::Offline)
            setState(State::Connecting);
        break;
    case RealtimeClient::ConnectionState::Reconnecting:
        if (!m_lostAt.isValid())
            m_lostAt = QDateTime::currentDateTime();
        if (m_state != State::Offline)
            setState(State::Reconnecting);
        break;
    }
}

void FeedStatus::onReconnectScheduled(int delayMs)
{
    m_nextAttempt.setRemainingTime(delayMs);
    // A first connection that never comes is an outage as well, from its first failure.
    if (!m_lostAt.isValid())
        m_lostAt = QDateTime::currentDateTime();
    // The count goes up before the comparison: with a limit of 3, the first three scheduled
    // retries leave the state alone and the fourth makes it Offline. The time of loss is set above
    // because the text for Offline contains it.
    if (++m_retries > offlineAfterRetries)
        setState(State::Offline);
    // The countdown is shown only while Reconnecting, so a first connection or an outage already
    // Offline needs no tick.
    if (m_state == State::Reconnecting)
        m_tick.start();
    emit textChanged();
}

void FeedStatus::refuse(const QString &reason)
{
    // Taken before setState() changes m_state. A different reason within the same spell updates
    // the refusal text but raises no second message.
    const bool firstOfSpell = m_state != State::Refused;
    if (firstOfSpell || reason != m_refusal) {
        m_refusal = reason;
        emit changed();
    }
    setState(State::Refused);
    if (firstOfSpell && m_messages)
        m_messages->show(SnackMessage::Error,
                         QStringLiteral("Error: el servidor rechazó los cambios en vivo: ") + reason);
}

void FeedStatus::setState(State state)
{
    // Both clean-ups come before the early return, so they hold even when the state stays the
    // same. The tick is started in onReconnectScheduled(), once there is a delay to count down.
    if (state != State::Reconnecting)
        m_tick.stop();
    if (state != State::Refused)
        m_refusal.clear();
    if (m_state == state)
        return;
    m_state = state;
    emit changed();
    emit textChanged();
}

int FeedStatus::secondsToRetry() const
{
    const qint64 remaining = m_nextAttempt.remainingTime();
    // Rounded up, so that 0 appears only when the time has run out: 4200 ms gives 5, 1000 ms gives
    // 1 and 1 ms still gives 1.
    return remaining <= 0 ? 0 : int((remaining + 999) / 1000);
}

QString FeedStatus::spokenText() const
{
    switch (m_state) {
    case State::Idle:
        return {};
    case State::Connecting:
        return QStringLiteral("Conectando…");
    case State::Live:
        return QStringLiteral("En vivo");
    case State::Reconnecting:
        return QStringLiteral("Reconectando");
    case State::Offline:
        return QStringLiteral("Sin conexión desde ") + m_lostAt.toString(QStringLiteral("HH:mm"));
    case State::Refused:
        return QStringLiteral("Sin cambios en vivo");
    }
    return {};
}

QString FeedStatus::text() const
{
    if (m_state != State::Reconnecting)
        return spokenText();
    const int seconds = secondsToRetry();
    return seconds > 0 ? QStringLiteral("Reconectando en %1 s").arg(seconds)
                       : QStringLiteral("Reconectando…");
}
