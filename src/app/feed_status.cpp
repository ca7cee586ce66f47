/*
 * Turns the change feed's connection signals into the state and texts of the title bar. Connection
 * changes and scheduled retries arrive separately: the first move the state, the second set the
 * countdown's deadline and count the failures that lead to Offline. The time of loss and the retry
 * count last through an outage and are cleared together when the feed is live or disconnected.
 * While reconnecting, a timer only announces the text again; the seconds are computed from the
 * deadline when the text is read.
 */
#include "app/feed_status.h"

#include "app/my_app.h"
#include "backend/supabase_client.h"

#include <QQmlEngine>

namespace {

RealtimeClient &feedOfRoot()
{
    return RealtimeClient::of(*MyApp::instance()->client());
}

} // namespace

FeedStatus::FeedStatus(QObject *parent)
    : FeedStatus(feedOfRoot(), parent)
{
}

FeedStatus::FeedStatus(RealtimeClient &feed, QObject *parent)
    : QObject(parent)
    , m_feed(&feed)
{
    // Often enough that the countdown never skips a second.
    m_tick.setInterval(250);
    connect(&m_tick, &QTimer::timeout, this, &FeedStatus::textChanged);
    connect(&feed, &RealtimeClient::connectionStateChanged, this, &FeedStatus::onConnectionState);
    connect(&feed, &RealtimeClient::reconnectScheduled, this, &FeedStatus::onReconnectScheduled);
    // The feed may have connected before this object existed, and no signal would repeat that, so
    // its present state is taken over here.
    onConnectionState(feed.connectionState());
}

FeedStatus *FeedStatus::create(QQmlEngine *, QJSEngine *)
{
    FeedStatus *status = MyApp::instance()->service<FeedStatus>();
    QJSEngine::setObjectOwnership(status, QJSEngine::CppOwnership);
    return status;
}

void FeedStatus::onConnectionState(RealtimeClient::ConnectionState state)
{
    switch (state) {
    case RealtimeClient::ConnectionState::Disconnected:
        m_lostAt = {};
        m_retries = 0;
        setState(State::Idle);
        break;
    case RealtimeClient::ConnectionState::Live:
        m_lostAt = {};
        m_retries = 0;
        setState(State::Live);
        break;
    case RealtimeClient::ConnectionState::Connecting:
        // Offline is left only for Live or Idle; further attempts do not show, or the text would
        // flip with each one.
        if (m_state != State::Offline)
            setState(State::Connecting);
        break;
    case RealtimeClient::ConnectionState::Reconnecting:
        // Only the first sign of an outage sets the time, so later attempts do not move the
        // "since" moment forward.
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
    // Calls one to three leave the state as it is and the fourth turns it Offline. The time of
    // loss is set above because the Offline text reads it.
    if (++m_retries > offlineAfterRetries)
        setState(State::Offline);
    // Tested after the count, so a call that has just gone Offline starts no ticking.
    if (m_state == State::Reconnecting)
        m_tick.start();
    emit textChanged();
}

void FeedStatus::setState(State state)
{
    // Offline and the other states show no countdown, so the timer must not keep announcing their
    // text.
    if (state != State::Reconnecting)
        m_tick.stop();
    if (m_state == state)
        return;
    m_state = state;
    emit changed();
    emit textChanged();
}

int FeedStatus::secondsToRetry() const
{
    const qint64 remaining = m_nextAttempt.remainingTime();
    // Rounded up, so 1 ms still reads as 1 and 1001 ms as 2; 0 is left for a deadline that has
    // passed.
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
