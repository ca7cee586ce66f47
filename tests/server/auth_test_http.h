/*
 * Sends a request, waits in a local event loop until the reply is complete and copies what came
 * back into a plain value, so that a test can be written as straight steps. The shortcuts for
 * signing in, refreshing and posting JSON build a body and pass through the one sending method,
 * which also adds the stored API key. The reply type reads error codes and texts from whichever
 * JSON form the server chose. Base URL and key must be set before the first request.
 */
#pragma once

// A blocking HTTP client for the server tests of auth, functions and seed: one call, one
// reply with status, headers and body, over real loopback HTTP.

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPair>
#include <QSignalSpy>
#include <QTest>

struct AuthTestReply {
    // Stays 0 when no HTTP answer arrived, so comparing it with an expected status fails.
    int status = 0;
    QByteArray raw;
    // Empty when the body is missing, is not JSON or is not an object; raw still has the bytes.
    QJsonObject json;
    QList<QPair<QByteArray, QByteArray>> headers;

    // Names match in any letter case and the first match wins. A missing header gives an empty
    // value, so use hasHeader() to tell it from one sent empty.
    QByteArray header(const QByteArray &name) const
    {
        for (const auto &h : headers) {
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        }
        return {};
    }
    bool hasHeader(const QByteArray &name) const
    {
        for (const auto &h : headers) {
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }
    // GoTrue's code, in either of its current error formats.
    QString errorCode() const
    {
        // A string here is the name itself. In {"code": 400, "error_code": "bad_jwt"} it is a
        // number, so the name is taken from "error_code".
        const QJsonValue code = json.value(QLatin1String("code"));
        return code.isString() ? code.toString() : json.value(QLatin1String("error_code")).toString();
    }
    QString errorMessage() const
    {
        // Takes the first of these fields that holds a string.
        for (const auto key : {"msg", "message", "error_description", "error"}) {
            const QJsonValue value = json.value(QLatin1String(key));
            if (value.isString())
                return value.toString();
        }
        return {};
    }
};

class AuthTestHttp {
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    void setBaseUrl(const QString &baseUrl) { m_baseUrl = baseUrl; }
    // Sent as "apikey" on every request unless a request names its own (an empty value: none).
    void setApiKey(const QString &key) { m_apiKey = key; }

    AuthTestReply send(const QByteArray &method, const QString &path, const QByteArray &body = {},
                       const Headers &headers = {})
    {
        QNetworkRequest request(QUrl(m_baseUrl + path));
        // Set by the name alone: an "apikey" with a null value is not sent, yet still keeps the
        // default key out.
        bool apiKeyGiven = false;
        for (const auto &h : headers) {
            if (h.first.compare("apikey", Qt::CaseInsensitive) == 0)
                apiKeyGiven = true;
            if (!h.second.isNull())
                request.setRawHeader(h.first, h.second);
        }
        if (!apiKeyGiven && !m_apiKey.isEmpty())
            request.setRawHeader("apikey", m_apiKey.toLatin1());
        if (!body.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader,
                              QStringLiteral("application/json;charset=UTF-8"));
        QNetworkReply *reply = m_http.sendCustomRequest(request, method, body);
        // Connecting after sending loses nothing, since the signal is delivered through the event
        // loop; isFinished() covers a reply that is already done.
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!reply->isFinished() && !finished.wait(20000))
            qWarning("no reply within 20 s: %s %s", method.constData(), qPrintable(path));
        AuthTestReply result;
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.raw = reply->readAll();
        result.json = QJsonDocument::fromJson(result.raw).object();
        for (const auto &pair : reply->rawHeaderPairs())
            result.headers << pair;
        // Everything needed has been copied by now.
        reply->deleteLater();
        return result;
    }

    AuthTestReply post(const QString &path, const QJsonObject &body, const Headers &headers = {})
    {
        return send("POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact), headers);
    }

    AuthTestReply signIn(const QString &email, const QString &password, const Headers &headers = {})
    {
        return post(QStringLiteral("/auth/v1/token?grant_type=password"),
                    QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}},
                    headers);
    }

    AuthTestReply refresh(const QString &refreshToken)
    {
        return post(QStringLiteral("/auth/v1/token?grant_type=refresh_token"),
                    QJsonObject{{QStringLiteral("refresh_token"), refreshToken}});
    }

    static Headers bearer(const QString &token) { return {{"Authorization", "Bearer " + token.toLatin1()}}; }

private:
    QNetworkAccessManager m_http;
    QString m_baseUrl;
    QString m_apiKey;
};
