#pragma once

#include "core/change_bus.h"
#include "realtime/change_binding.h"
#include "realtime/channel_token.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <memory>

namespace vserver {

// One joined topic of a socket: its bindings and the token its rights come from. A socket may
// hold a hundred of them, so a channel is plain data: its socket's connection checks the tokens
// when they are due, and channels that joined with the same token share it.
class RealtimeChannel {
public:
    RealtimeChannel(QString topic, QJsonValue joinRef, QList<ChangeBinding> bindings,
                    std::shared_ptr<const ChannelToken> token);

    const QString &topic() const { return m_topic; }
    // The name after "realtime:", as system messages name the channel.
    QString name() const { return m_topic.mid(9); }
    const QJsonValue &joinRef() const { return m_joinRef; }
    const QList<ChangeBinding> &bindings() const { return m_bindings; }
    const ChannelToken &token() const { return *m_token; }
    const std::shared_ptr<const ChannelToken> &sharedToken() const { return m_token; }
    void setToken(std::shared_ptr<const ChannelToken> token);
    // When the token is to be looked at again, in milliseconds since the epoch: at its expiry, and
    // at least every five minutes, since the account behind it may have changed.
    qint64 tokenCheckDue() const { return m_tokenCheckDue; }

    // A channel whose bindings could not be subscribed keeps its join but receives nothing.
    bool isSubscribed() const { return m_subscribed; }
    void setSubscribed(bool subscribed) { m_subscribed = subscribed; }

    // The ids of the bindings the change reaches, each once, in join order; empty when none
    // does or when the token may not read the table.
    QJsonArray matchingIds(const RowChange &change) const;

    // The topic as a JSON string literal, ready to splice into a frame.
    const QByteArray &topicJson() const { return m_topicJson; }

private:
    QString m_topic;
    QByteArray m_topicJson;
    QJsonValue m_joinRef;
    QList<ChangeBinding> m_bindings;
    std::shared_ptr<const ChannelToken> m_token;
    qint64 m_tokenCheckDue = 0;
    bool m_subscribed = true;
};

} // namespace vserver
