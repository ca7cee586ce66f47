/*
 * Keeps token buckets by key and works out a level when it is needed instead of refilling on a
 * timer. A missing key counts as full, so dropping a full bucket changes no answer. hasToken only
 * looks while take spends, and both need times from one clock that never runs backwards.
 */
#include "core/client_limits.h"

#include <algorithm>
#include <vector>

namespace vserver {

namespace {
// How often at most the forgotten keys are swept out.
constexpr qint64 kPruneIntervalMs = 60 * 1000;
} // namespace

QString clientAddressKey(const QHostAddress &address)
{
    bool isIPv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIPv4);
    if (isIPv4)
        return QHostAddress(ipv4).toString();
    // Clearing the last eight bytes gives all addresses of one /64 network the same bucket.
    Q_IPV6ADDR ipv6 = address.toIPv6Address();
    for (int i = 8; i < 16; ++i)
        ipv6[i] = 0;
    return QHostAddress(ipv6).toString() + QStringLiteral("/64");
}

TokenBuckets::TokenBuckets(double burst, double perSecond, qsizetype maxKeys)
    : m_burst(burst)
    , m_perSecond(perSecond)
    , m_maxKeys(maxKeys)
{
}

double TokenBuckets::tokensAt(const Bucket &bucket, qint64 nowMs) const
{
    // With 2 tokens left and 0.5 per second, a read 4000 ms later finds 4, capped at m_burst.
    return std::min(m_burst, bucket.tokens + double(nowMs - bucket.atMs) / 1000.0 * m_perSecond);
}

bool TokenBuckets::hasToken(const QByteArray &key, qint64 nowMs) const
{
    const auto it = m_buckets.constFind(key);
    return it == m_buckets.constEnd() || tokensAt(*it, nowMs) >= 1.0;
}

bool TokenBuckets::take(const QByteArray &key, qint64 nowMs)
{
    if (nowMs - m_prunedAtMs >= kPruneIntervalMs || m_buckets.size() >= m_maxKeys)
        prune(nowMs);
    const auto it = m_buckets.find(key);
    const double tokens = it == m_buckets.end() ? m_burst : tokensAt(*it, nowMs);
    // A refused take leaves the bucket untouched, so repeated refusals do not delay its refill.
    if (tokens < 1.0)
        return false;
    m_buckets.insert(key, Bucket{tokens - 1.0, nowMs});
    return true;
}

void TokenBuckets::prune(qint64 nowMs)
{
    m_prunedAtMs = nowMs;
    m_buckets.removeIf([&](const auto &entry) { return tokensAt(entry.value(), nowMs) >= m_burst; });
    if (m_buckets.size() < m_maxKeys)
        return;
    // Still full of keys that spent recently: the ones closest to full go, since they are the
    // least held back.
    std::vector<double> levels;
    levels.reserve(size_t(m_buckets.size()));
    for (auto it = m_buckets.cbegin(); it != m_buckets.cend(); ++it)
        levels.push_back(tokensAt(*it, nowMs));
    // With m_maxKeys at 100 and 100 distinct levels, the threshold is the 51st lowest and 50 keys
    // stay. Levels equal to the threshold go too, so ties can leave fewer.
    const auto keep = levels.begin() + m_maxKeys / 2;
    std::nth_element(levels.begin(), keep, levels.end());
    const double threshold = *keep;
    m_buckets.removeIf([&](const auto &entry) { return tokensAt(entry.value(), nowMs) >= threshold; });
}

} // namespace vserver
