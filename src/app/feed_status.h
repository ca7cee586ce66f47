#pragma once

#include "backend/realtime_client.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;
class SnackQueue;

// Whether what the console shows is live: the change feeds as the title bar tells it.
//
// Live while the socket is open and every channel wanted is joined; while joins are under way
// the state stays as it was. Once the socket drops, "reconnecting" with a countdown to the next
// attempt; when a few attempts in a row have failed the outage is no longer a blip, and the
// state becomes "offline since" the moment the connection was lost (attempts go on meanwhile).
// "Refused" while the socket is open but the server refuses a channel: the first refusal of
// each spell is raised as an error message that says why. Idle when nothing follows a feed.
// `spokenText` leaves the countdown out, so that a screen reader hears the state when it
// changes and not every second.
class FeedStatus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(State state READ state NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(QString spokenText READ spokenText NOTIFY changed)
    Q_PROPERTY(QDateTime offlineSince READ offlineSince NOTIFY changed)
    // Why the server refuses the change feeds, while Refused.
    Q_PROPERTY(QString refusal READ refusal NOTIFY changed)

public:
    enum class State { Idle, Connecting, Live, Reconnecting, Offline, Refused };
    Q_ENUM(State)

    // Scheduled reconnects after a loss before the console counts as offline: with the feed's
    // usual back-off (1, 2, 5, 10 s) about eight seconds without a connection.
    static constexpr int offlineAfterRetries = 3;

    // Follows the change feed of the application root's backend client, and raises its
    // messages in the root's queue. No default argument: QML must take the root's service
    // through create().
    explicit FeedStatus(QObject *parent);
    FeedStatus(RealtimeClient &feed, SnackQueue *messages, QObject *parent);
    static FeedStatus *create(QQmlEngine *, QJSEngine *);

    State state() const { return m_state; }
    bool shown() const { return m_state != State::Idle; }
    QString text() const;
    QString spokenText() const;
    QDateTime offlineSince() const { return m_lostAt; }
    QString refusal() const { return m_refusal; }
    // Whole seconds until the next attempt (0 while one is under way).
    int secondsToRetry() const;

signals:
    void changed();
    void textChanged();

private:
    void update();
    void onReconnectScheduled(int delayMs);
    void setState(State state);
    void refuse(const QString &reason);

    QPointer<RealtimeClient> m_feed;
    QPointer<SnackQueue> m_messages;
    State m_state = State::Idle;
    QString m_refusal;
    QDateTime m_lostAt;
    int m_retries = 0;
    QDeadlineTimer m_nextAttempt;
    QTimer m_tick;
};
