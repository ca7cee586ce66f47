#pragma once

#include <QtGlobal>

// Numbers the requests of one kind so that only the newest one's reply counts: requests may
// overlap (a chip tapped twice, a change event during a load), and replies may come back in any
// order.
class LatestRequest {
public:
    // The ticket of a request about to start; every earlier ticket stops being the latest.
    quint64 next() { return ++m_latest; }
    bool isLatest(quint64 ticket) const { return ticket == m_latest; }
    // No reply of a request started so far counts any more.
    void forgetAll() { ++m_latest; }

private:
    quint64 m_latest = 0;
};
