#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

class RealtimeClient;

// Which row changes a binding asks for: event "*", "INSERT", "UPDATE" or "DELETE" of one table,
// optionally narrowed by a PostgREST-style filter ("status=eq.new").
struct PostgresChangesFilter {
    QString event = QStringLiteral("*");
    QString schema = QStringLiteral("public");
    QString table;
    QString filter;
};

// One row change as the feed reports it. After a rejoin the listener is called once with an
// empty change (no type): changes made while the feed was down are not replayed, so whoever
// listens should read its rows again.
struct PostgresChange {
    QString type; // "INSERT", "UPDATE", "DELETE"; empty after a rejoin
    QString schema;
    QString table;
    QString commitTimestamp;
    QJsonObject record;    // empty for a DELETE
    QJsonObject oldRecord; // empty for an INSERT

    bool afterRejoin() const { return type.isEmpty(); }
};

using PostgresChangeListener = std::function<void(const PostgresChange &)>;

// A named channel of the change feed (topic "realtime:<name>") with its postgres_changes
// bindings. Made and owned by RealtimeClient; removeAllChannels() deletes it.
class RealtimeChannel : public QObject {
    Q_OBJECT
public:
    enum class State {
        Closed,
        Joining,
        Joined,
        // The server refused the last join, or shut the channel down, or never answered the
        // join; refusal() says why. Tried again later, and at once with a new access token.
        Refused,
        Leaving,
    };
    Q_ENUM(State)

    const QString &name() const { return m_name; }
    QString topic() const { return QStringLiteral("realtime:") + m_name; }
    State state() const { return m_state; }
    // Why the channel is refused, in the server's words where it gave them; empty otherwise.
    const QString &refusal() const { return m_refusal; }

    // Adds a binding before subscribe(); the listener runs on the UI thread while `context` lives.
    RealtimeChannel *onPostgresChanges(const PostgresChangesFilter &filter, QObject *context,
                                       PostgresChangeListener listener);
    // Joins now when the socket is open, else as soon as it is; rejoins after every reconnect.
    void subscribe();

signals:
    void stateChanged(RealtimeChannel::State state);

private:
    friend class RealtimeClient;

    struct Binding {
        PostgresChangesFilter filter;
        QPointer<QObject> context;
        PostgresChangeListener listener;
        std::optional<qint64> serverId;
    };

    RealtimeChannel(RealtimeClient &client, QString name);
    void setState(State state);
    void refuse(const QString &reason);
    void dispatch(const QJsonObject &payload);
    void notifyRejoined();

    RealtimeClient &m_client;
    QString m_name;
    State m_state = State::Closed;
    QList<Binding> m_bindings;
    QString m_joinRef;
    QString m_refusal;
    // Why the server is about to shut the channel down (its "system" error before phx_close).
    QString m_shutdownReason;
    bool m_wanted = false;
    // Whether changes may have gone by unseen since the channel was subscribed: after it was
    // joined once, after a join failed and after the feed was down while it was wanted. The
    // listeners are told after the next join.
    bool m_mayHaveMissedChanges = false;
    bool m_rejoinNoticePending = false;
    int m_rejoinAttempt = 0;
    QTimer m_joinTimeout;
    QTimer m_rejoinTimer;
    QTimer m_rejoinNoticeTimer;
};
