// Change feeds, measured in one run on one machine.
//
// An in-process velora-server (SQLite, or PostgreSQL with VELORA_TEST_BACKEND=postgres and
// VELORA_TEST_POSTGRES_URL); every client (HTTP and WebSocket) runs on a thread of its own.
//   latency  a REST insert, then the subscriber's postgres_changes frame for that row; the
//            insert's own 201 reply is the baseline
//   fan-out  1,000 inserted rows reach 50 subscribers; the baseline is a bare QWebSocketServer in
//            the same process sending frames of the same size to 50 sockets
// Usage: realtime_feed_bench [latency samples, default 300]

#include "storage/table_store.h"
#include "support/test_accounts.h"
#include "support/test_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>
#include <QUuid>
#include <QWebSocket>
#include <QWebSocketServer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Keeps fractions of a millisecond, so sub-millisecond gaps survive. The steady clock is shared by
// the threads of the process, so a start taken on one thread and an end taken on another can be
// subtracted.
double millisBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Takes the values by copy, so the sort leaves the caller's vector in sample order. Picks the
// nearest rank without interpolating.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // With 300 values, p = 0.5 gives 0.5 * 299 + 0.5 = 150, so index 150; p = 0.95 gives 284.55,
    // cut to index 284. The min keeps the index inside the vector.
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

// Both lists grow together in sampleDone(), so equal indexes belong to the same insert.
struct LatencyResult {
    std::vector<double> replyMs; // POST sent → 201 received
    std::vector<double> eventMs; // POST sent → change frame received
    int failures = 0;
};

struct FanOutResult {
    qint64 frames = 0;
    double elapsedMs = 0;
    // 50,000 frames in 2,000 ms give 25,000 per second; a result not yet filled in gives 0 instead
    // of dividing by zero.
    double perSecond() const { return elapsedMs > 0 ? double(frames) * 1000.0 / elapsedMs : 0; }
};

// Lives on the client thread: the sockets and the HTTP client are made there.
class FeedClients : public QObject {
    Q_OBJECT
public:
    // Opens `count` sockets to url, joining each to orders_velora when token is given (a bare
    // socket otherwise); emits ready once every one is subscribed or open.
    void open(const QUrl &url, int count, const QString &token)
    {
        m_sockets.clear();
        // Set before any socket is opened, as both paths to ready count it down: the connected
        // handler for bare sockets, onFrame() for joined ones.
        m_waiting = count;
        for (int i = 0; i < count; ++i) {
            auto socket = std::make_unique<QWebSocket>();
            QWebSocket *raw = socket.get();
            connect(raw, &QWebSocket::connected, this, [this, raw, token] {
                if (token.isEmpty()) {
                    if (--m_waiting == 0)
                        emit ready();
                    return;
                }
                // The join has to wait for the connection. This socket stays in m_waiting until
                // the server confirms the subscription, so ready means the feeds are live, not
                // merely open.
                raw->sendTextMessage(QString::fromUtf8(joinFrame(token)));
            });
            // All sockets share one handler, so frames are counted as a total and not per socket.
            connect(raw, &QWebSocket::textMessageReceived, this,
                    [this](const QString &text) { onFrame(text); });
            raw->open(url);
            m_sockets.push_back(std::move(socket));
        }
    }

    // Destroys the sockets, so it has to run on the client thread that made them.
    // m_lastChangeFrame survives, which the baseline relies on.
    void closeAll() { m_sockets.clear(); }

    // A change frame as subscribers received it, for the baseline to send the same bytes.
    QString lastChangeFrame() const { return m_lastChangeFrame; }

    // Counts frames until every socket has `perSocket` of them.
    void expectFrames(qint64 perSocket)
    {
        // The target is a sum over the open sockets, 1,000 * 50 = 50,000, so open() must come
        // first, and this call must come before the first frame is sent.
        m_expected = perSocket * qint64(m_sockets.size());
        m_received = 0;
    }

    // One POST per sample, the next once both the reply and the change frame are in.
    void measureLatency(const QUrl &restUrl, const QByteArray &anonKey, const QByteArray &token, int samples)
    {
        m_latency = LatencyResult();
        m_restUrl = restUrl;
        m_anonKey = anonKey;
        m_token = token;
        m_samples = samples;
        m_sample = 0;
        // Switches onFrame() from counting frames to matching them by name; it has to be on before
        // the first insert goes out.
        m_measuring = true;
        postNext();
    }

signals:
    void ready();
    // Carries the time at which the last frame was seen, so the queued hop to the main thread adds
    // nothing to the figure.
    void framesArrived(Clock::time_point last);
    void latencyDone(const LatencyResult &result);

private:
    static QByteArray joinFrame(const QString &token)
    {
        // Asks for every kind of change on the one table. The fixed ref can be the same everywhere
        // because each socket sends a single join.
        const QJsonObject frame{
            {QStringLiteral("topic"), QStringLiteral("realtime:public:orders_velora")},
            {QStringLiteral("event"), QStringLiteral("phx_join")},
            {QStringLiteral("ref"), QStringLiteral("1")},
            {QStringLiteral("join_ref"), QStringLiteral("1")},
            {QStringLiteral("payload"),
             QJsonObject{{QStringLiteral("access_token"), token},
                         {QStringLiteral("config"),
                          QJsonObject{{QStringLiteral("postgres_changes"),
                                       QJsonArray{QJsonObject{
                                           {QStringLiteral("event"), QStringLiteral("*")},
                                           {QStringLiteral("schema"), QStringLiteral("public")},
                                           {QStringLiteral("table"), QStringLiteral("orders_velora")}}}}}}}}};
        return QJsonDocument(frame).toJson(QJsonDocument::Compact);
    }

    // Tells frames apart by substring instead of parsing them, which works only while the server
    // writes its JSON without spaces after the colons. Frames of other kinds are dropped.
    void onFrame(const QString &text)
    {
        // Cheap checks on the hot path: only the event kind matters here.
        if (text.contains(QLatin1String("\"event\":\"system\"")) &&
            text.contains(QLatin1String("Subscribed to PostgreSQL"))) {
            if (--m_waiting == 0)
                emit ready();
            return;
        }
        if (!text.contains(QLatin1String("\"event\":\"postgres_changes\"")))
            return;
        // Stored in both phases, so after the fan-out it holds a fan-out frame.
        m_lastChangeFrame = text;
        if (m_measuring) {
            // Only the frame naming the current insert ends the sample; changes to other rows are
            // passed over.
            if (text.contains(m_currentName)) {
                m_eventAt = Clock::now();
                sampleDone();
            }
            return;
        }
        // Equality makes the signal fire once, on the frame that completes the total; any later
        // frame goes past it silently.
        if (++m_received == m_expected)
            emit framesArrived(Clock::now());
    }

    void postNext()
    {
        // Measuring is switched off before the result is announced, so change frames that come
        // later are counted towards expectFrames().
        if (m_sample == m_samples) {
            m_measuring = false;
            emit latencyDone(m_latency);
            return;
        }
        // The sample number tells the inserts of this run apart, and the UUID keeps the name from
        // matching a row of another run in the same database.
        m_currentName =
            QStringLiteral("latency sample %1 %2").arg(m_sample).arg(QUuid::createUuid().toString());
        QNetworkRequest request(m_restUrl);
        request.setRawHeader("apikey", m_anonKey);
        request.setRawHeader("Authorization", "Bearer " + m_token);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        // A default time point means "not in yet". Both are cleared before the POST because the
        // change frame may arrive ahead of the reply.
        m_replyAt = {};
        m_eventAt = {};
        // Building the JSON body falls inside the measured span, equally for the reply and the
        // event.
        m_sentAt = Clock::now();
        QNetworkReply *reply = m_http.post(
            request, QJsonDocument(QJsonObject{{QStringLiteral("user_name"), m_currentName}}).toJson());
        connect(reply, &QNetworkReply::finished, this, [this, reply] {
            // Read first, so that checking the status is not part of the reply time.
            m_replyAt = Clock::now();
            if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 201)
                ++m_latency.failures;
            // The reply is still emitting finished here, so it is freed later from the event loop.
            reply->deleteLater();
            sampleDone();
        });
    }

    void sampleDone()
    {
        // Called once for the reply and once for the frame, in either order; the first call
        // returns here. With the reply at 3 ms and the frame at 5 ms, the second call records 3
        // and 5 and starts the next insert.
        if (m_replyAt == Clock::time_point() || m_eventAt == Clock::time_point())
            return;
        m_latency.replyMs.push_back(millisBetween(m_sentAt, m_replyAt));
        m_latency.eventMs.push_back(millisBetween(m_sentAt, m_eventAt));
        ++m_sample;
        postNext();
    }

    std::vector<std::unique_ptr<QWebSocket>> m_sockets;
    QNetworkAccessManager m_http{this}; // a child, so that it moves with this object
    int m_waiting = 0;
    QString m_lastChangeFrame;
    // Totals over all sockets, not per socket.
    qint64 m_expected = 0;
    qint64 m_received = 0;

    bool m_measuring = false;
    LatencyResult m_latency;
    QUrl m_restUrl;
    QByteArray m_anonKey;
    QByteArray m_token;
    int m_samples = 0;
    int m_sample = 0;
    QString m_currentName;
    Clock::time_point m_sentAt;
    Clock::time_point m_replyAt;
    Clock::time_point m_eventAt;
};

// Runs work on the client thread and waits (serving the server meanwhile) for `signal`.
template<typename Signal, typename Work> void runAndWait(FeedClients &clients, Signal signal, Work work)
{
    QEventLoop loop;
    // Connected before the work is queued, so the signal can't be missed. The loop belongs to the
    // calling thread, so quit() arrives as a queued call and takes effect even if the signal fires
    // before exec() starts.
    const QMetaObject::Connection done = QObject::connect(&clients, signal, &loop, [&loop] { loop.quit(); });
    QMetaObject::invokeMethod(&clients, work, Qt::QueuedConnection);
    loop.exec();
    QObject::disconnect(done);
}

} // namespace

// These types travel as signal arguments between threads, and a queued connection copies its
// arguments through the metatype system.
Q_DECLARE_METATYPE(LatencyResult)
Q_DECLARE_METATYPE(Clock::time_point)

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qRegisterMetaType<LatencyResult>();
    qRegisterMetaType<Clock::time_point>();
    const int samples = argc > 1 ? qMax(10, QString::fromLatin1(argv[1]).toInt()) : 300;
    constexpr int kSubscribers = 50;
    constexpr int kEvents = 1000;

    TestServer server;
    // Every subscriber joins with the one staff session's token.
    if (!server.start([](vserver::ServerConfig &c) { c.realtimeMaxSocketsPerSession = kSubscribers; })) {
        std::fprintf(stderr, "velora-server did not start\n");
        return 1;
    }
    vserver::ServerContext &ctx = server.server().context();
    // A staff member signed in: tokens count only while their account and session exist.
    const QString token = testaccounts::sharedStaff(ctx).token;
    QUrl feedUrl(server.baseUrl());
    feedUrl.setScheme(QStringLiteral("ws"));
    feedUrl.setPath(QStringLiteral("/realtime/v1/websocket"));
    feedUrl.setQuery(QStringLiteral("apikey=%1&vsn=1.0.0").arg(server.anonKey()));

    QThread clientThread;
    FeedClients clients;
    clients.moveToThread(&clientThread);
    clientThread.start();

    std::printf("backend: %s\n", TestServer::usePostgres() ? "postgres" : "sqlite");

    // Latency: one subscriber, sequential REST inserts; the first tenth warms up.
    runAndWait(clients, &FeedClients::ready, [&] { clients.open(feedUrl, 1, token); });
    LatencyResult latency;
    {
        QEventLoop loop;
        QObject::connect(&clients, &FeedClients::latencyDone, &loop, [&](const LatencyResult &r) {
            latency = r;
            loop.quit();
        });
        const int total = samples + samples / 10;
        QMetaObject::invokeMethod(
            &clients,
            [&, total] {
                clients.measureLatency(QUrl(server.baseUrl() + QStringLiteral("/rest/v1/orders_velora")),
                                       server.anonKey().toLatin1(), token.toLatin1(), total);
            },
            Qt::QueuedConnection);
        loop.exec();
        latency.replyMs.erase(latency.replyMs.begin(), latency.replyMs.begin() + samples / 10);
        latency.eventMs.erase(latency.eventMs.begin(), latency.eventMs.begin() + samples / 10);
    }
    const double replyMedian = percentile(latency.replyMs, 0.5);
    const double eventMedian = percentile(latency.eventMs, 0.5);
    std::printf("latency, %d REST inserts (%d failed):\n", int(latency.eventMs.size()), latency.failures);
    std::printf("  %-34s median %7.2f ms   p95 %7.2f ms\n", "201 reply (baseline)", replyMedian,
                percentile(latency.replyMs, 0.95));
    std::printf("  %-34s median %7.2f ms   p95 %7.2f ms   %.2fx the reply\n",
                "change event at the subscriber", eventMedian, percentile(latency.eventMs, 0.95),
                eventMedian / replyMedian);
    std::fflush(stdout);
    QMetaObject::invokeMethod(
        &clients, [&] { clients.closeAll(); }, Qt::BlockingQueuedConnection);

    // Fan-out through the feeds: 1,000 rows inserted in one statement, 50 subscribers.
    runAndWait(clients, &FeedClients::ready, [&] { clients.open(feedUrl, kSubscribers, token); });
    QList<QJsonObject> rows;
    for (int i = 0; i < kEvents; ++i)
        rows << QJsonObject{{QStringLiteral("user_name"), QStringLiteral("fan-out %1").arg(i)},
                            {QStringLiteral("total"), 12.5 + i},
                            {QStringLiteral("status"), QStringLiteral("pending")}};
    FanOutResult feeds;
    double insertMs = 0; // the insert's own share, events published included on SQLite
    {
        Clock::time_point last;
        QEventLoop loop;
        QObject::connect(&clients, &FeedClients::framesArrived, &loop, [&](Clock::time_point at) {
            last = at;
            loop.quit();
        });
        QMetaObject::invokeMethod(
            &clients, [&] { clients.expectFrames(kEvents); }, Qt::BlockingQueuedConnection);
        vserver::TableStore store(ctx);
        const Clock::time_point start = Clock::now();
        if (!store.insert(QStringLiteral("orders_velora"), rows).ok()) {
            std::fprintf(stderr, "insert failed\n");
            return 1;
        }
        insertMs = millisBetween(start, Clock::now());
        loop.exec();
        feeds.frames = qint64(kEvents) * kSubscribers;
        feeds.elapsedMs = millisBetween(start, last);
    }
    QMetaObject::invokeMethod(
        &clients, [&] { clients.closeAll(); }, Qt::BlockingQueuedConnection);

    // Baseline: a bare WebSocket server sends frames of that size, the same number, to 50 sockets.
    FanOutResult bare;
    {
        QWebSocketServer wsServer(QStringLiteral("bench"), QWebSocketServer::NonSecureMode);
        wsServer.listen(QHostAddress::LocalHost, 0);
        std::vector<std::unique_ptr<QWebSocket>> accepted;
        QObject::connect(&wsServer, &QWebSocketServer::newConnection, &wsServer, [&] {
            while (QWebSocket *s = wsServer.nextPendingConnection())
                accepted.emplace_back(s);
        });
        const QUrl bareUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(wsServer.serverPort()));
        runAndWait(clients, &FeedClients::ready, [&] { clients.open(bareUrl, kSubscribers, QString()); });
        while (accepted.size() < size_t(kSubscribers))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QString frame;
        QMetaObject::invokeMethod(
            &clients, [&] { frame = clients.lastChangeFrame(); }, Qt::BlockingQueuedConnection);
        Clock::time_point last;
        QEventLoop loop;
        QObject::connect(&clients, &FeedClients::framesArrived, &loop, [&](Clock::time_point at) {
            last = at;
            loop.quit();
        });
        QMetaObject::invokeMethod(
            &clients, [&] { clients.expectFrames(kEvents); }, Qt::BlockingQueuedConnection);
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < kEvents; ++i) {
            for (const auto &socket : accepted)
                socket->sendTextMessage(frame);
        }
        loop.exec();
        bare.frames = qint64(kEvents) * kSubscribers;
        bare.elapsedMs = millisBetween(start, last);
        QMetaObject::invokeMethod(
            &clients, [&] { clients.closeAll(); }, Qt::BlockingQueuedConnection);
    }

    std::printf("fan-out, %d events to %d subscribers (%lld frames):\n", kEvents, kSubscribers, feeds.frames);
    std::printf("  %-34s %9.0f frames/s   %8.1f ms\n", "bare WebSocket server (baseline)", bare.perSecond(),
                bare.elapsedMs);
    std::printf("  %-34s %9.0f frames/s   %8.1f ms   %.2fx the baseline\n",
                "change feeds (insert to last frame)", feeds.perSecond(), feeds.elapsedMs,
                feeds.perSecond() / bare.perSecond());
    std::printf("  (the 1,000-row insert call itself returned after %.1f ms)\n", insertMs);

    clientThread.quit();
    clientThread.wait();
    return 0;
}

#include "realtime_feed_bench.moc"
