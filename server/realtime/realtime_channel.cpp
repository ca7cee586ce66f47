/*
 * Holds one joined topic and decides which of its bindings a row change reaches: the subscribed
 * flag and the token's rights come first, then the bindings themselves.
 */
#include "realtime/realtime_channel.h"

#include <QDateTime>
#include <QJsonDocument>
#include <algorithm>

namespace vserver {

namespace {
// A token is looked at again at least this often, and at the moment it expires.
constexpr qint64 kTokenCheckIntervalMs = 5 * 60 * 1000;
} // namespace

RealtimeChannel::RealtimeChannel(QString topic, QJsonValue joinRef, QList<ChangeBinding> bindings,
                                 std::shared_ptr<const ChannelToken> token)
    : m_topic(std::move(topic))
    , m_joinRef(std::move(joinRef))
    , m_bindings(std::move(bindings))
{
    const QByteArray array = QJsonDocument(QJsonArray{m_topic}).toJson(QJsonDocument::Compact);
    // The one-element array encodes as the quoted, escaped topic inside brackets, and cutting a
    // byte from both ends leaves the bare literal.
    m_topicJson = array.mid(1, array.size() - 2);
    setToken(std::move(token));
}

void RealtimeChannel::setToken(std::shared_ptr<const ChannelToken> token)
{
    m_token = std::move(token);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // With 90 seconds left the check is due in 90 seconds, with an hour left in five minutes,
    // after expiry at once.
    m_tokenCheckDue = now + std::clamp<qint64>(m_token->expiresAt() * 1000 - now, 0, kTokenCheckIntervalMs);
}

QJsonArray RealtimeChannel::matchingIds(const RowChange &change) const
{
    QJsonArray ids;
    if (!m_subscribed || !m_token->mayRead(change))
        return ids;
    for (const ChangeBinding &binding : m_bindings) {
        if (binding.matches(change) && !ids.contains(binding.id()))
            ids.append(binding.id());
    }
    return ids;
}

} // namespace vserver
