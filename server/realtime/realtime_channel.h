#pragma once

#include "core/change_bus.h"
#include "realtime/change_binding.h"
#include "realtime/channel_token.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

namespace vserver {

// One joined topic of a socket: its bindings and the token its rights come from.
class RealtimeChannel : public QObject {
    Q_OBJECT
public:
    RealtimeChannel(QString topic, QJsonValue joinRef, QList<ChangeBinding> bindings, ChannelToken token,
                    QObject *parent = nullptr);

    const QString &topic() const { return m_topic; }
    // The name after "realtime:", as system messages name the channel.
    QString name() const { return m_topic.mid(9); }
    const QJsonValue &joinRef() const { return m_joinRef; }
    const QList<ChangeBinding> &bindings() const { return m_bindings; }
    const ChannelToken &token() const { return m_token; }
    void setToken(ChannelToken token);

    // A channel whose bindings could not be subscribed keeps its join but receives nothing.
    bool isSubscribed() const { return m_subscribed; }
    void setSubscribed(bool subscribed) { m_subscribed = subscribed; }

    // The ids of the bindings the change reaches, each once, in join order; empty when none
    // does or when the token may not read the table.
    QJsonArray matchingIds(const RowChange &change) const;

    // The topic as a JSON string literal, ready to splice into a frame.
    const QByteArray &topicJson() const { return m_topicJson; }

signals:
    // Time to look at the token again: it may have expired.
    void tokenCheckDue();

private:
    void scheduleTokenCheck();

    QString m_topic;
    QByteArray m_topicJson;
    QJsonValue m_joinRef;
    QList<ChangeBinding> m_bindings;
    ChannelToken m_token;
    bool m_subscribed = true;
    QTimer m_tokenTimer;
};

} // namespace vserver
