#pragma once

#include <QByteArray>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// Sends one HTTP request of the backend client. A request that changes something (any method
// but GET and HEAD) leaves exactly once: when a connection closes before its reply, Qt's HTTP
// stack would send the request again on a new connection by itself, and the server may then
// carry out the change twice. The body of such a request refuses to be rewound, which is what
// that second attempt needs, so the reply fails instead (transportErrorText says how) and
// nothing goes out again. Such a request is not redirected either: a redirect would send it
// again, elsewhere.
QNetworkReply *sendRequest(QNetworkAccessManager &network, QNetworkRequest request, const QByteArray &verb,
                           const QByteArray &body = {});

// The failure of a reply that came back without a status: the network's own description.
QString transportErrorText(const QNetworkReply &reply);
