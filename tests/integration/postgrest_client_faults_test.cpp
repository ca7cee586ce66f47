// Table calls against a scripted server: what goes on the wire, the failure texts, the one
// refresh on an expired token, paging by key without a count, and replies for a context that is gone.

#include "backend/postgrest_client.h"
#include "backend/session_store.h"
#include "backend/supabase_client.h"
#include "support/fake_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QUrlQuery>
#include <memory>
#include <optional>

namespace {

// Sent in the apikey header, and as the bearer token too while nobody is signed in.
const QString anonKey = QStringLiteral("anon-key");

// A scripted server with a client pointed at it. The server is declared first and so destroyed
// last, which keeps it alive for as long as the client exists.
struct Harness {
    FakeServer server;
    std::unique_ptr<SupabaseClient> client;

    explicit Harness(bool signedIn = true)
    {
        // Without a server none of the checks would mean anything, so this ends the whole program
        // instead of failing one test.
        if (!server.listen())
            qFatal("fake server cannot listen");
        // Signing in here means that a saved session is already in the store when initialize()
        // runs. Empty bytes stand for no session, the signed-out case.
        QByteArray saved = signedIn ? FakeServer::sessionReply(QStringLiteral("user-token-1")) : QByteArray();
        client = std::make_unique<SupabaseClient>(server.httpUrl(), anonKey,
                                                  std::make_unique<MemorySessionStore>(saved));
        client->initialize();
    }

    // Table calls only, in the order the server lists them. Token calls are left out, because they
    // would shift the counts and indexes the tests check.
    QList<FakeServer::Request> restRequests() const
    {
        QList<FakeServer::Request> found;
        for (const auto &r : server.requests()) {
            if (r.path.startsWith(QLatin1String("/rest/v1/")))
                found.append(r);
        }
        return found;
    }

    // Counts the calls to the token endpoint, which these tests provoke only by answering that a
    // token has expired.
    int refreshRequests() const
    {
        int count = 0;
        for (const auto &r : server.requests())
            count += r.path == QLatin1String("/auth/v1/token") ? 1 : 0;
        return count;
    }

    // Runs one read to its end by turning the event loop for up to 5 s. An empty optional means
    // that no result came at all; a failed Result means that the read reported an error. Callers
    // therefore check the optional first.
    std::optional<Result<JsonRows>> select(const PostgrestQuery &query, int pageSize = 1000,
                                           qint64 ceiling = PostgrestClient::defaultReadCeiling)
    {
        // The read is tied to this object. If the wait gives up, the object goes when the function
        // returns, and a late reply then has no one to be delivered to, instead of writing into a
        // result that no longer exists.
        QObject context;
        std::optional<Result<JsonRows>> result;
        PostgrestClient tables(*client);
        tables.setPageSize(pageSize);
        tables.setReadCeiling(ceiling);
        tables.select(query, &context, [&](Result<JsonRows> r) { result = std::move(r); });
        if (!QTest::qWaitFor([&] { return result.has_value(); }, 5000))
            qWarning("no result within 5 s");
        return result;
    }

    // The same read with its pages handed on and let go; the rows seen are counted.
    std::optional<Result<void>> selectPages(const PostgrestQuery &query, int pageSize, qint64 ceiling,
                                            qint64 *rows)
    {
        QObject context;
        std::optional<Result<void>> result;
        PostgrestClient tables(*client);
        tables.setPageSize(pageSize);
        tables.setReadCeiling(ceiling);
        // The caller's counter is added to and never reset, so it has to start at 0. After a
        // failure it still tells how many rows had been handed on before the read stopped.
        tables.selectPages(
            query, &context,
            [rows](const JsonRows &page) {
                *rows += page.size();
                // With true returned, the read carries on to its next page.
                return true;
            },
            [&](Result<void> r) { result = std::move(r); });
        if (!QTest::qWaitFor([&] { return result.has_value(); }, 5000))
            qWarning("no result within 5 s");
        return result;
    }
};

// A full page of `count` orders, newest first, the first one just below `below`.
QByteArray ordersBelow(qint64 below, int count, int padding = 0)
{
    QJsonArray rows;
    // Ids run downwards: ordersBelow(100, 3) gives 99, 98, 97. Every row has the same created_at,
    // so a read by creation time can tell its rows apart only by id.
    for (qint64 id = below - 1; id >= below - count; --id)
        rows.append(QJsonObject{{"id", id},
                                {"created_at", QStringLiteral("2026-03-05T10:00:00")},
                                {"delivery_address", QString(padding, QLatin1Char('x'))}});
    return QJsonDocument(rows).toJson(QJsonDocument::Compact);
}

// Pages of `rows` orders by key (large rows, so that taking a page in costs the client a
// while), answered on a thread of its own: an empty page's reply can be in before the client's
// event loop has turned, as when the server is another process.
class ThreadedPageServer : public QObject {
public:
    explicit ThreadedPageServer(int rows)
        : m_rows(rows)
    {
        // Moved before the server is made, so that the server, its sockets and the slots that use
        // this object as context all run on m_thread. Replies then go out even while the test's
        // thread is busy parsing a page.
        moveToThread(&m_thread);
        m_thread.start();
        // Blocks until the lambda has run on the other thread. When the constructor returns, the
        // server is listening and m_port is set, so url() can read it without a lock; a plain
        // queued call could leave it at 0.
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_server = new QTcpServer(this);
                m_server->listen(QHostAddress::LocalHost);
                connect(m_server, &QTcpServer::newConnection, this, [this] {
                    // One signal may stand for several waiting connections, so the loop takes them
                    // all. With the socket as context, its slot is disconnected when the socket
                    // goes.
                    while (QTcpSocket *socket = m_server->nextPendingConnection())
                        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
                });
                m_port = m_server->serverPort();
            },
            Qt::BlockingQueuedConnection);
    }
    ~ThreadedPageServer() override
    {
        // The server has to be deleted on the thread it lives on, and its sockets, being its
        // children, go with it. The call blocks so that this is over before the thread is told to
        // quit.
        QMetaObject::invokeMethod(
            this, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        // Destroying a QThread that is still running aborts the program, so wait for it to end
        // before the members are destroyed.
        m_thread.wait();
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port)); }

private:
    // Every request on a connection is a GET without a body: one ends at its blank line.
    void answer(QTcpSocket *socket)
    {
        // A request may arrive in pieces, or several may arrive together. Whatever follows the
        // last blank line stays here until the next readyRead.
        QByteArray &pending = m_pending[socket];
        pending += socket->readAll();
        qsizetype end;
        while ((end = pending.indexOf("\r\n\r\n")) >= 0) {
            const QByteArray head = pending.left(end);
            // The extra 4 bytes are the blank line's "\r\n\r\n"; left in, they would be found
            // again as the end of an empty request.
            pending.remove(0, end + 4);
            // The second word of the request line is the target: "GET /path?query HTTP/1.1" gives
            // "/path?query".
            const QUrlQuery query(QUrl::fromEncoded(head.split(' ').value(1)));
            // Drops the operator: "gt.o-002" becomes "o-002". On the first page there is no id
            // condition, so the text is empty; every id compares greater than that, and the page
            // starts at o-000.
            const QString after = query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded).mid(3);
            const int limit = query.queryItemValue(QStringLiteral("limit")).toInt();
            QJsonArray page;
            for (int i = 0; i < m_rows && page.size() < limit; ++i) {
                // Padded to three digits so that comparing text agrees with counting: "o-002"
                // sorts before "o-010", while "o-2" would sort after "o-10" and rows would be
                // skipped.
                const QString id = QStringLiteral("o-%1").arg(i, 3, 10, QLatin1Char('0'));
                if (id > after)
                    page.append(QJsonObject{{"id", id}, {"notes", QString(200000, QLatin1Char('x'))}});
            }
            const QByteArray body = QJsonDocument(page).toJson(QJsonDocument::Compact);
            const QByteArray range =
                page.isEmpty() ? "*/*" : "0-" + QByteArray::number(page.size() - 1) + "/*";
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Range: " + range +
                          "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        }
    }

    int m_rows;
    QThread m_thread;
    QTcpServer *m_server = nullptr;
    // Bytes of requests not yet complete, by connection. Used only on m_thread, so it needs no
    // lock.
    QHash<QTcpSocket *, QByteArray> m_pending;
    // Set once on m_thread while the constructor waits, and only read after that.
    quint16 m_port = 0;
};

// A reply that goes out at once. contextGoneMeansNoDelivery fills in the last field itself to have
// its reply held back.
FakeServer::Reply jsonReply(int status, const QByteArray &body)
{
    return {status, body, {}, 0};
}

} // namespace

class PostgrestClientFaultsTest : public QObject {
    Q_OBJECT
private slots:
    void sendsKeyTokenAndEncodedQuery_data();
    void sendsKeyTokenAndEncodedQuery();
    void writesTargetOneId_data();
    void writesTargetOneId();
    void failureCarriesBackendText_data();
    void failureCarriesBackendText();
    void networkFailureCarriesItsDescription();
    void expiredTokenRefreshesOnceAndRetries_data();
    void expiredTokenRefreshesOnceAndRetries();
    void pagesByKeyUntilAShortPage_data();
    void pagesByKeyUntilAShortPage();
    void contextGoneMeansNoDelivery();
    void pageThatDoesNotMoveOnEndsTheRead_data();
    void pageThatDoesNotMoveOnEndsTheRead();
    void readStopsAtItsCeiling_data();
    void readStopsAtItsCeiling();
    void quickEmptyPageEndsAfterTheLastFullOne();
};

void PostgrestClientFaultsTest::sendsKeyTokenAndEncodedQuery_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QByteArray>("bearer");
    QTest::newRow("signed in: the user's token") << true << QByteArray("Bearer user-token-1");
    QTest::newRow("signed out: the anon key") << false << QByteArray("Bearer anon-key");
}

void PostgrestClientFaultsTest::sendsKeyTokenAndEncodedQuery()
{
    QFETCH(bool, signedIn);
    QFETCH(QByteArray, bearer);
    Harness h(signedIn);
    h.server.setHandler([](const FakeServer::Request &) { return jsonReply(200, "[]"); });

    const auto result =
        h.select(PostgrestQuery("orders_velora").gte("created_at", "2024-03-05T10:00:00+00:00").limit(50));
    QVERIFY(result);
    QVERIFY(result->ok());
    const auto requests = h.restRequests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].method, QByteArray("GET"));
    QCOMPARE(requests[0].path, QStringLiteral("/rest/v1/orders_velora"));
    QCOMPARE(requests[0].header("apikey"), QByteArray("anon-key"));
    QCOMPARE(requests[0].header("Authorization"), bearer);
    // The plus sign of the time zone must travel as %2B. Left bare in a query, it may be read as a
    // space, and the server would then be given a broken timestamp.
    QVERIFY2(requests[0].rawQuery.contains("created_at=gte.2024-03-05T10%3A00%3A00%2B00%3A00"),
             requests[0].rawQuery);
    QVERIFY(requests[0].rawQuery.contains("limit=50"));
    // Fifty rows fit one page: no total is asked for, so the database counts nothing.
    QCOMPARE(requests[0].header("Prefer"), QByteArray());
}

void PostgrestClientFaultsTest::writesTargetOneId_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("insert") << "insert" << QByteArray("POST") << QByteArray()
                            << QByteArray(R"({"status":"new"})");
    // The id "a+b 1" has a plus and a space, which must arrive as %2B and %20. The whole query is
    // compared, so the write is shown to carry the id condition and nothing else.
    QTest::newRow("update") << "update" << QByteArray("PATCH") << QByteArray("id=eq.a%2Bb%201")
                            << QByteArray(R"({"status":"new"})");
    QTest::newRow("delete") << "delete" << QByteArray("DELETE") << QByteArray("id=eq.a%2Bb%201")
                            << QByteArray();
}

void PostgrestClientFaultsTest::writesTargetOneId()
{
    QFETCH(QString, operation);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, query);
    QFETCH(QByteArray, body);
    Harness h;
    // An insert is answered with 201, the other writes with 204, all without a body. A write has
    // to take that as success, although a read would need a list of rows.
    h.server.setHandler(
        [](const FakeServer::Request &r) { return jsonReply(r.method == "POST" ? 201 : 204, {}); });

    QObject context;
    std::optional<Result<void>> result;
    auto done = [&](Result<void> r) { result = std::move(r); };
    PostgrestClient tables(*h.client);
    const QJsonObject row{{"status", "new"}};
    if (operation == QLatin1String("insert"))
        tables.insert("orders_velora", row, &context, done);
    else if (operation == QLatin1String("update"))
        tables.update("orders_velora", "a+b 1", row, &context, done);
    else
        tables.remove("orders_velora", "a+b 1", &context, done);
    QTRY_VERIFY(result.has_value());
    QVERIFY2(result->ok(), qPrintable(result->error()));

    const auto requests = h.restRequests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].method, method);
    QCOMPARE(requests[0].rawQuery, query);
    QCOMPARE(requests[0].body, body);
    // A delete sends no body and must then name no content type either.
    QCOMPARE(requests[0].header("Content-Type"),
             body.isEmpty() ? QByteArray() : QByteArray("application/json"));
}

void PostgrestClientFaultsTest::failureCarriesBackendText_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    // The error text comes from the best source there is: the "message" of a JSON reply, else the
    // body as it stands, else the status, as in "HTTP 500".
    QTest::newRow("postgrest error")
        << 400
        << QByteArray(R"({"code":"22P02","details":null,"hint":null,"message":"invalid input syntax"})")
        << "invalid input syntax";
    QTest::newRow("gateway") << 401 << QByteArray(R"({"message":"Invalid API key","hint":"Double check"})")
                             << "Invalid API key";
    QTest::newRow("not json") << 502 << QByteArray("upstream unavailable") << "upstream unavailable";
    QTest::newRow("no body") << 500 << QByteArray() << "HTTP 500";
    // The body is nine characters long and lacks its closing bracket, so the parser runs out of
    // text at offset 9. A status of 200 alone does not make a read succeed.
    QTest::newRow("success that is not json")
        << 200 << QByteArray("[{\"id\":1}") << "Invalid JSON reply: unterminated array at offset 9";
    // Valid JSON, but an object where a list belongs. It has to be an error, since an empty result
    // would look like a table without rows.
    QTest::newRow("success that is not a list")
        << 200 << QByteArray(R"({"id":1})") << "Unexpected reply: not a list of rows";
}

void PostgrestClientFaultsTest::failureCarriesBackendText()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    Harness h;
    h.server.setHandler([=](const FakeServer::Request &) { return jsonReply(status, body); });
    const auto result = h.select(PostgrestQuery("orders_velora"));
    QVERIFY(result);
    QVERIFY(!result->ok());
    QCOMPARE(result->error(), text);
}

void PostgrestClientFaultsTest::networkFailureCarriesItsDescription()
{
    // A port nobody listens on.
    QTcpServer probe;
    // Lets the system pick a free port, then gives it back, so that a connection to it is refused
    // at once. A fixed number might belong to some running program.
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    SupabaseClient client(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)), anonKey, nullptr);
    QObject context;
    std::optional<Result<JsonRows>> result;
    // The PostgrestClient is a temporary that is gone at the end of this statement, before the
    // reply arrives. The read must not depend on the object that started it; only the
    // SupabaseClient and the context have to live on.
    PostgrestClient(client).select(PostgrestQuery("t"), &context,
                                   [&](Result<JsonRows> r) { result = std::move(r); });
    QTRY_VERIFY(result.has_value());
    QVERIFY(!result->ok());
    QCOMPARE(result->error(), QStringLiteral("Connection refused"));
}

void PostgrestClientFaultsTest::expiredTokenRefreshesOnceAndRetries_data()
{
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<bool>("staysExpired");
    QTest::addColumn<bool>("signedIn");
    QTest::newRow("PGRST303, then accepted") << QByteArray("PGRST303") << false << true;
    QTest::newRow("PGRST301, then accepted") << QByteArray("PGRST301") << false << true;
    QTest::newRow("still expired after the refresh") << QByteArray("PGRST303") << true << true;
    QTest::newRow("signed out: nothing to refresh") << QByteArray("PGRST301") << false << false;
}

void PostgrestClientFaultsTest::expiredTokenRefreshesOnceAndRetries()
{
    QFETCH(QByteArray, code);
    QFETCH(bool, staysExpired);
    QFETCH(bool, signedIn);
    Harness h(signedIn);
    // Plays both the token endpoint and the table. The refresh hands out user-token-2, which the
    // table accepts unless staysExpired is set; any other token gets a 401 with the code under
    // test.
    h.server.setHandler([&](const FakeServer::Request &r) {
        if (r.path == QLatin1String("/auth/v1/token"))
            return jsonReply(200, FakeServer::sessionReply("user-token-2", "r2"));
        // A request with "id=gt." asks for what follows the first row, and there is nothing. One
        // row out of a page of 1000 does not end the read, because the server might cap its pages
        // at one.
        if (r.header("Authorization") == "Bearer user-token-2" && !staysExpired)
            return jsonReply(200, r.rawQuery.contains("id=gt.") ? "[]" : R"([{"id":1}])");
        return jsonReply(401,
                         R"({"code":")" + code + R"(","details":null,"hint":null,"message":"JWT expired"})");
    });

    const auto result = h.select(PostgrestQuery("orders_velora"));
    QVERIFY(result);
    const bool recovers = signedIn && !staysExpired;
    QCOMPARE(result->ok(), recovers);
    if (!recovers)
        QCOMPARE(result->error(), QStringLiteral("JWT expired"));
    // One refresh even when the new token is refused as well. A client that refreshed on each 401
    // would go round for ever in the staysExpired row.
    QCOMPARE(h.refreshRequests(), signedIn ? 1 : 0);
    const auto requests = h.restRequests();
    // The first page, its retry, and (once rows came) the empty page that ends the read.
    QCOMPARE(requests.size(), !signedIn ? 1 : staysExpired ? 2 : 3);
    // The second request is the retry, which must carry the new token. Signed out there is no
    // second request, so the index would be out of range.
    if (signedIn)
        QCOMPARE(requests[1].header("Authorization"), QByteArray("Bearer user-token-2"));
}

void PostgrestClientFaultsTest::pagesByKeyUntilAShortPage_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<QStringList>("continuations");

    // Ten rows at three a page arrive as 0-2, 3-5, 6-8 and then 9 alone. The last page is shorter
    // than those before it, so no fifth request follows.
    QTest::newRow("ends on a short page") << 10 << QStringList{"", "gt.2", "gt.5", "gt.8"};
    // Nine rows fill three pages exactly, and only the empty page after id 8 shows that there are
    // no more. The requests are therefore the same four as for ten rows.
    QTest::newRow("full pages end on an empty one") << 9 << QStringList{"", "gt.2", "gt.5", "gt.8"};
    QTest::newRow("nothing stored") << 0 << QStringList{""};
}

void PostgrestClientFaultsTest::pagesByKeyUntilAShortPage()
{
    // A server that caps replies at 3 rows, below the page asked for, and reports no total: each
    // page continues after the last id received, until one comes back shorter than the cap.
    QFETCH(int, stored);
    QFETCH(QStringList, continuations);
    Harness h;
    h.server.setHandler([stored](const FakeServer::Request &r) {
        const QUrlQuery query(QString::fromLatin1(r.rawQuery));
        const QString after = query.queryItemValue("id");
        // "gt.2" loses its first three characters and gives 2, so the page starts at 3. Without a
        // condition it starts at 0.
        const int first = after.isEmpty() ? 0 : after.mid(3).toInt() + 1;
        QJsonArray rows;
        for (int id = first; id < std::min(first + 3, stored); ++id)
            rows.append(QJsonObject{{"id", id}});
        return FakeServer::Reply{200, QJsonDocument(rows).toJson(QJsonDocument::Compact), {}, 0};
    });

    // Asks for pages of 1000 while the server gives 3. A client that compared the first page with
    // the size it asked for would stop there, with 3 rows in hand.
    const auto result = h.select(PostgrestQuery("t"));
    QVERIFY(result);
    QVERIFY(result->ok());
    QCOMPARE(result->value().size(), stored);
    // Each row's id has to equal its position, so a row missing, repeated or out of order at a
    // page's edge is noticed.
    for (int i = 0; i < stored; ++i)
        QCOMPARE(result->value()[i].value("id").toInt(), i);
    QStringList asked;
    for (const FakeServer::Request &r : h.restRequests()) {
        const QUrlQuery query(QString::fromLatin1(r.rawQuery));
        asked << query.queryItemValue("id");
        QCOMPARE(query.queryItemValue("order"), QStringLiteral("id.asc"));
        // Paging has to go by the last id and not by an offset, which would skip or repeat rows
        // when others are added or removed between two pages.
        QVERIFY(!query.hasQueryItem("offset"));
        // Nothing makes the database count every matching row.
        QCOMPARE(r.header("Prefer"), QByteArray());
    }
    QCOMPARE(asked, continuations);
}

void PostgrestClientFaultsTest::contextGoneMeansNoDelivery()
{
    Harness h;
    h.server.setHandler([](const FakeServer::Request &) { return FakeServer::Reply{200, "[]", {}, 300}; });
    bool delivered = false;
    auto context = std::make_unique<QObject>();
    PostgrestClient(*h.client).select(PostgrestQuery("t"), context.get(),
                                      [&](Result<JsonRows>) { delivered = true; });
    // Waits until the request has reached the server. If the context went earlier, the test might
    // show only that an unsent request is dropped.
    QTRY_COMPARE(h.restRequests().size(), 1);
    context.reset();
    // The reply comes after the context went, and is taken in (or dropped) by the client.
    QVERIFY(h.server.waitForHeldReplies());
    // Without these two waits the flag could be false simply because no reply had come in yet.
    QVERIFY(h.server.barrier(h.client->network()));
    QVERIFY(!delivered);
}

void PostgrestClientFaultsTest::pageThatDoesNotMoveOnEndsTheRead_data()
{
    QTest::addColumn<bool>("keepsRows");
    QTest::addColumn<bool>("byCreation");

    QTest::newRow("rows kept, key order") << true << false;
    QTest::newRow("rows kept, creation order") << true << true;
    QTest::newRow("pages handed on") << false << false;
}

void PostgrestClientFaultsTest::pageThatDoesNotMoveOnEndsTheRead()
{
    // A backend that ignores where the read continues and answers the same full page every
    // time: the second page ends where the first did, and the read stops there.
    QFETCH(bool, keepsRows);
    QFETCH(bool, byCreation);
    Harness h;
    h.server.setHandler([](const FakeServer::Request &) {
        // The same rows whatever is asked: 99, 98, 97. With a page size of 3 the page is full, so
        // its length gives no reason to stop.
        return FakeServer::Reply{200, ordersBelow(100, 3), {}, 0};
    });
    PostgrestQuery query("orders_velora");
    if (byCreation)
        query.order("created_at");
    else
        query.order("id");

    std::optional<Result<void>> outcome;
    qint64 rows = 0;
    if (keepsRows) {
        const auto result = h.select(query, 3);
        QVERIFY(result);
        // Both kinds of read are brought down to a Result<void>, so that the checks below serve
        // them alike.
        outcome = result->ok() ? Result<void>::success() : Result<void>::failure(result->error());
    } else {
        outcome = h.selectPages(query, 3, PostgrestClient::defaultReadCeiling, &rows);
    }
    QVERIFY(outcome);
    QVERIFY(!outcome->ok());
    QCOMPARE(outcome->error(),
             QStringLiteral("Cannot page through orders_velora: a page did not move past the one before"));
    // The first page looks like any other. Only the second, which ends at 97 again, shows that the
    // read is not moving, so two requests are needed and a third would be one too many.
    QCOMPARE(h.restRequests().size(), 2);
    // Only the first page went on; the repeated one did not.
    QCOMPARE(rows, keepsRows ? 0 : 3);
}

void PostgrestClientFaultsTest::readStopsAtItsCeiling_data()
{
    QTest::addColumn<bool>("keepsRows");
    QTest::addColumn<int>("padding");  // bytes of text in each row
    QTest::addColumn<int>("requests"); // the most the read may make

    // Pages of about 4 KiB that always move on, for ever: the read that keeps its rows stops
    // when they pass 64 KiB; one that hands its pages on has nothing piling up, and only a
    // single reply over the ceiling stops it.
    QTest::newRow("rows kept, endless pages") << true << 1000 << 17;
    // Four rows of 100,000 characters make a reply of over 400,000 bytes, well past the 65,536
    // allowed, so the first request is also the last.
    QTest::newRow("rows kept, one huge page") << true << 100'000 << 1;
    QTest::newRow("pages handed on, one huge page") << false << 100'000 << 1;
}

void PostgrestClientFaultsTest::readStopsAtItsCeiling()
{
    QFETCH(bool, keepsRows);
    QFETCH(int, padding);
    QFETCH(int, requests);
    Harness h;
    h.server.setHandler([padding](const FakeServer::Request &r) {
        const auto conditions = FakeServer::keyConditions(r);
        // The first request has no key condition and starts below one billion. Later ones start
        // below the id they name, so ids keep falling, each page is new, and only the ceiling can
        // end the read.
        const qint64 below = conditions.isEmpty() ? 1'000'000'000 : conditions.first().second.toLongLong();
        return FakeServer::Reply{200, ordersBelow(below, 4, padding), {}, 0};
    });
    const PostgrestQuery query = PostgrestQuery("orders_velora").order("id");
    constexpr qint64 ceiling = 64 * 1024;

    std::optional<Result<void>> outcome;
    qint64 rows = 0;
    if (keepsRows) {
        const auto result = h.select(query, 4, ceiling);
        QVERIFY(result);
        outcome = result->ok() ? Result<void>::success() : Result<void>::failure(result->error());
    } else {
        outcome = h.selectPages(query, 4, ceiling, &rows);
    }
    QVERIFY(outcome);
    QVERIFY(!outcome->ok());
    QCOMPARE(outcome->error(),
             QStringLiteral(
                 "Cannot read orders_velora: its rows passed 64 KiB, the most a read may hold at once"));
    // An upper limit, not an exact number. Counting the padding alone, a page is 4 × 1000 bytes,
    // and 17 of them make 68,000, past the 65,536 of the ceiling; the other fields can only bring
    // the stop forward.
    QVERIFY2(h.restRequests().size() <= requests, qPrintable(QString::number(h.restRequests().size())));
    // Zero in every row of the table: the read that keeps its rows does not use the counter, and
    // the huge page must be refused before it is handed on.
    QCOMPARE(rows, 0);
}

void PostgrestClientFaultsTest::quickEmptyPageEndsAfterTheLastFullOne()
{
    // Full pages only: the read ends on the empty page after the last, whose reply may be in
    // before the page before it has been handed on, and must not end the read ahead of it.
    ThreadedPageServer pages(12);
    SupabaseClient client(
        pages.url(), anonKey,
        std::make_unique<MemorySessionStore>(FakeServer::sessionReply(QStringLiteral("t"))));
    client.initialize();
    // Which of the last two replies is handled first depends on timing, so a single pass could
    // succeed by luck. Five rounds give a wrong order more chances to show.
    for (int round = 0; round < 5; ++round) {
        QObject context;
        std::optional<Result<void>> result;
        qsizetype rows = 0;
        PostgrestClient tables(client);
        // Twelve rows at three a page make four full pages, so a fifth, empty one is needed to end
        // the read.
        tables.setPageSize(3);
        tables.selectPages(
            PostgrestQuery("orders_velora"), &context,
            [&](const JsonRows &page) {
                rows += page.size();
                return true;
            },
            [&](Result<void> r) { result = std::move(r); });
        QVERIFY(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
        QVERIFY2(result->ok(), qPrintable(result->error()));
        // Had the empty page ended the read ahead of the last full one, three rows would be
        // missing and the sum would be 9.
        QCOMPARE(rows, 12);
    }
}

// Network calls need an event loop but no windows, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(PostgrestClientFaultsTest)
#include "postgrest_client_faults_test.moc"
