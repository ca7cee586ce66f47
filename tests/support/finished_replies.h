#pragma once

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QTest>

// Counts the HTTP replies a client's network manager has finished, each once its handlers have
// run. A test that checks that a late reply changed nothing waits until the reply is in, instead
// of sleeping for a while and hoping.
class FinishedReplies : public QObject {
public:
    explicit FinishedReplies(QNetworkAccessManager *network)
    {
        connect(network, &QNetworkAccessManager::finished, this, [this] { ++m_count; });
    }

    int count() const { return m_count; }
    // Until `count` replies have finished (and the event loop has turned once more, so that
    // whatever a reply's handler queued has run too).
    bool waitFor(int count, int timeoutMs = 10000) const
    {
        const bool reached = QTest::qWaitFor([&] { return m_count >= count; }, timeoutMs);
        QCoreApplication::processEvents();
        return reached;
    }

private:
    int m_count = 0;
};
