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
                                 ChannelToken token, QObject *parent)
    : QObject(parent)
    , m_topic(std::move(topic))
    , m_joinRef(std::move(joinRef))
    , m_bindings(std::move(bindings))
    , m_token(std::move(token))
{
    const QByteArray array = QJsonDocument(QJsonArray{m_topic}).toJson(QJsonDocument::Compact);
    m_topicJson = array.mid(1, array.size() - 2);
    m_tokenTimer.setSingleShot(true);
    // A coarse timer may fire early; the expiry check must not come before the expiry.
    m_tokenTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_tokenTimer, &QTimer::timeout, this, &RealtimeChannel::tokenCheckDue);
    scheduleTokenCheck();
}

void RealtimeChannel::setToken(ChannelToken token)
{
    m_token = std::move(token);
    scheduleTokenCheck();
}

void RealtimeChannel::scheduleTokenCheck()
{
    const qint64 untilExpiry = m_token.expiresAt() * 1000 - QDateTime::currentMSecsSinceEpoch();
    m_tokenTimer.start(int(std::clamp<qint64>(untilExpiry, 0, kTokenCheckIntervalMs)));
}

QJsonArray RealtimeChannel::matchingIds(const RowChange &change) const
{
    QJsonArray ids;
    if (!m_subscribed || !m_token.mayRead(change))
        return ids;
    for (const ChangeBinding &binding : m_bindings) {
        if (binding.matches(change) && !ids.contains(binding.id()))
            ids.append(binding.id());
    }
    return ids;
}

} // namespace vserver
