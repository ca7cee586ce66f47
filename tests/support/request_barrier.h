#pragma once

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTest>
#include <QUrl>

// A request sent through `network` after whatever the client has sent so far. The server takes
// requests in the order they arrive and the client's replies come back in that order too, so
// once this one is back, a request the client made before it has been answered and its handlers
// have run: a test that checks that nothing more happened waits for this instead of sleeping.
// Any HTTP status will do (the server answered); false when none came in time.
inline bool requestBarrier(QNetworkAccessManager *network, const QUrl &url, int timeoutMs = 10000)
{
    QNetworkReply *reply = network->get(QNetworkRequest(url));
    const bool back = QTest::qWaitFor([reply] { return reply->isFinished(); }, timeoutMs);
    const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    reply->deleteLater();
    QCoreApplication::processEvents();
    return back && answered;
}
