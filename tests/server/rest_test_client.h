#pragma once

// A blocking HTTP client for the /rest/v1 tests: one request, one reply, over real loopback
// HTTP. The path and query go out byte for byte as written (percent-encoding included), and
// user tokens belong to a staff account signed in on the server.

#include "core/jwt.h"
#include "core/velora_server.h"
#include "support/test_accounts.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

struct RestReply {
    int status = 0;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;

    QByteArray header(const QByteArray &name) const
    {
        for (const auto &h : headers) {
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        }
        return {};
    }
    QJsonArray rows() const { return QJsonDocument::fromJson(body).array(); }
    QJsonObject error() const { return QJsonDocument::fromJson(body).object(); }
    QString code() const { return error().value(QLatin1String("code")).toString(); }
};

class RestTestClient {
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    explicit RestTestClient(vserver::VeloraServer &server)
        : m_server(server)
    {
    }

    // A staff member's access token, valid for an hour (or already expired). The account and its
    // session are made on first use.
    QByteArray userToken(bool expired = false)
    {
        if (m_staff.userId.isEmpty())
            m_staff = testaccounts::signIn(m_server.context(), testaccounts::Kind::Admin);
        if (expired)
            return testaccounts::tokenFor(m_server.context(), m_staff.userId, m_staff.sessionId, -60)
                .toLatin1();
        return m_staff.token.toLatin1();
    }

    // Sends as a signed-in user unless headers name their own Authorization ("" for none).
    RestReply send(const QByteArray &method, const QByteArray &pathAndQuery, const QByteArray &body = {},
                   const Headers &headers = {})
    {
        QNetworkRequest request(
            QUrl::fromEncoded(m_server.baseUrl().toUtf8() + pathAndQuery, QUrl::StrictMode));
        bool authGiven = false;
        bool keyGiven = false;
        for (const auto &h : headers) {
            authGiven |= h.first.compare("authorization", Qt::CaseInsensitive) == 0;
            keyGiven |= h.first.compare("apikey", Qt::CaseInsensitive) == 0;
            if (!h.second.isEmpty())
                request.setRawHeader(h.first, h.second);
        }
        if (!keyGiven)
            request.setRawHeader("apikey", m_server.anonKey().toLatin1());
        if (!authGiven)
            request.setRawHeader("Authorization", "Bearer " + userToken());
        if (!body.isEmpty())
            request.setRawHeader("Content-Type", "application/json");
        QNetworkReply *reply = m_http.sendCustomRequest(request, method, body);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!reply->isFinished())
            finished.wait(30000);
        RestReply result;
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.body = reply->readAll();
        for (const auto &pair : reply->rawHeaderPairs())
            result.headers.append(pair);
        reply->deleteLater();
        return result;
    }

    RestReply get(const QByteArray &pathAndQuery, const Headers &headers = {})
    {
        return send("GET", pathAndQuery, {}, headers);
    }

private:
    vserver::VeloraServer &m_server;
    testaccounts::SignedIn m_staff;
    QNetworkAccessManager m_http;
};
