#pragma once

// A Phoenix 1.0.0 client for the change-feed tests: pushes frames and hands back what the server
// sends, in order.

#include "core/jwt.h"
#include "support/test_accounts.h"
#include "support/test_server.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocket>

class RealtimeTestClient : public QObject {
public:
    RealtimeTestClient()
    {
        connect(&m_socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
            m_frames.append(QJsonDocument::fromJson(text.toUtf8()).object());
            m_rawFrames.append(text);
        });
        connect(&m_socket, &QWebSocket::disconnected, this, [this] { m_disconnected = true; });
    }

    static QUrl url(TestServer &server, const QString &apiKey)
    {
        QUrl url(server.baseUrl());
        url.setScheme(QStringLiteral("ws"));
        url.setPath(QStringLiteral("/realtime/v1/websocket"));
        url.setQuery(QStringLiteral("apikey=%1&vsn=1.0.0").arg(apiKey));
        return url;
    }

    bool open(TestServer &server) { return open(url(server, server.anonKey())); }
    bool open(const QUrl &url)
    {
        m_socket.open(url);
        return QTest::qWaitFor([this] { return m_socket.state() == QAbstractSocket::ConnectedState; }, 5000);
    }

    QWebSocket &socket() { return m_socket; }
    bool isDisconnected() const { return m_disconnected; }
    bool waitForDisconnect(int timeoutMs)
    {
        return QTest::qWaitFor([this] { return m_disconnected; }, timeoutMs);
    }

    // Sends a frame and returns its ref.
    QString push(const QString &topic, const QString &event, const QJsonObject &payload = {},
                 const QString &joinRef = {})
    {
        const QString ref = QString::number(m_nextRef++);
        QJsonObject frame{{QStringLiteral("topic"), topic},
                          {QStringLiteral("event"), event},
                          {QStringLiteral("payload"), payload},
                          {QStringLiteral("ref"), ref}};
        if (!joinRef.isEmpty())
            frame.insert(QStringLiteral("join_ref"), joinRef);
        m_socket.sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
        return ref;
    }

    // phx_join with postgres_changes bindings; an empty token leaves access_token out.
    QString join(const QString &topic, const QJsonArray &bindings, const QString &token)
    {
        QJsonObject payload{
            {QStringLiteral("config"),
             QJsonObject{{QStringLiteral("broadcast"),
                          QJsonObject{{QStringLiteral("ack"), false}, {QStringLiteral("self"), false}}},
                         {QStringLiteral("presence"), QJsonObject{{QStringLiteral("key"), QString()}}},
                         {QStringLiteral("postgres_changes"), bindings},
                         {QStringLiteral("private"), false}}}};
        if (!token.isEmpty())
            payload.insert(QStringLiteral("access_token"), token);
        const QString ref = QString::number(m_nextRef);
        return push(topic, QStringLiteral("phx_join"), payload, ref);
    }

    // Joins and consumes the ok reply and the "Subscribed" message; returns the binding ids.
    QJsonArray joinSubscribed(const QString &topic, const QJsonArray &bindings, const QString &token)
    {
        join(topic, bindings, token);
        const QJsonObject reply = next();
        if (reply.value(QLatin1String("event")).toString() != QLatin1String("phx_reply") ||
            reply[QLatin1String("payload")][QLatin1String("status")].toString() != QLatin1String("ok"))
            return {};
        QJsonArray ids;
        const QJsonArray echoed =
            reply[QLatin1String("payload")][QLatin1String("response")][QLatin1String("postgres_changes")]
                .toArray();
        for (const QJsonValue &entry : echoed)
            ids.append(entry[QLatin1String("id")]);
        if (!bindings.isEmpty())
            next(); // the system message
        return ids;
    }

    // The next frame from the server; an empty object when none came in time.
    QJsonObject next(int timeoutMs = 5000)
    {
        if (!QTest::qWaitFor([this] { return !m_frames.isEmpty(); }, timeoutMs))
            return {};
        m_rawFrames.removeFirst();
        return m_frames.takeFirst();
    }
    QString nextRaw(int timeoutMs = 5000)
    {
        if (!QTest::qWaitFor([this] { return !m_rawFrames.isEmpty(); }, timeoutMs))
            return {};
        m_frames.removeFirst();
        return m_rawFrames.takeFirst();
    }

    // Every frame the server sent before it answered a heartbeat sent now: the socket keeps
    // order, so what is not here by then was not sent before the heartbeat.
    QList<QJsonObject> drain()
    {
        const QString ref = push(QStringLiteral("phoenix"), QStringLiteral("heartbeat"));
        QList<QJsonObject> before;
        for (;;) {
            const QJsonObject frame = next();
            if (frame.isEmpty())
                break;
            if (frame.value(QLatin1String("topic")).toString() == QLatin1String("phoenix") &&
                frame.value(QLatin1String("ref")).toString() == ref)
                break;
            before.append(frame);
        }
        return before;
    }

    static QJsonObject binding(const QString &event, const QString &table, const QString &filter = {})
    {
        QJsonObject entry{{QStringLiteral("event"), event},
                          {QStringLiteral("schema"), QStringLiteral("public")},
                          {QStringLiteral("table"), table}};
        if (!filter.isEmpty())
            entry.insert(QStringLiteral("filter"), filter);
        return entry;
    }

    // A staff member's access token, valid for lifetimeSeconds (negative: already expired), for a
    // session of its own.
    static QString userToken(TestServer &server, qint64 lifetimeSeconds = 3600)
    {
        return testaccounts::sharedStaff(server.server().context(), lifetimeSeconds).token;
    }

private:
    QWebSocket m_socket;
    QList<QJsonObject> m_frames;
    QList<QString> m_rawFrames;
    bool m_disconnected = false;
    int m_nextRef = 1;
};
