#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QString>

namespace vserver {

// The key a client's address is counted under by the server's per-address limits: IPv4 as it is
// (also when mapped into IPv6), IPv6 by its /64 prefix, which one client commonly holds whole.
QString clientAddressKey(const QHostAddress &address);

// A token bucket per key: each key starts with `burst` tokens and gets them back at `perSecond`,
// never above `burst`. A key whose bucket has filled up again is forgotten, so only keys that
// spent something recently take memory; past maxKeys the fullest are forgotten first.
class TokenBuckets {
public:
    TokenBuckets(double burst, double perSecond, qsizetype maxKeys = 100000);

    // Whether the key has a token left at nowMs (a monotonic time in milliseconds).
    bool hasToken(const QByteArray &key, qint64 nowMs) const;
    // Takes one; false, taking nothing, when the bucket is empty.
    bool take(const QByteArray &key, qint64 nowMs);

private:
    struct Bucket {
        double tokens = 0;
        qint64 atMs = 0;
    };
    double tokensAt(const Bucket &bucket, qint64 nowMs) const;
    void prune(qint64 nowMs);

    double m_burst;
    double m_perSecond;
    qsizetype m_maxKeys;
    QHash<QByteArray, Bucket> m_buckets;
    qint64 m_prunedAtMs = 0;
};

} // namespace vserver
