// The knowledge base service against a scripted backend: the requests it makes (the read's
// order, the written record's keys in order, the switch's lone key), loads that overlap and
// answer out of order, a row that cannot be read, and a write whose reload fails.

#include "backend/session_store.h"
#include "backend/supabase_client.h"
#include "common/section_context.h"
#include "common/snack_queue.h"
#include "knowledge_base/knowledge_base_service.h"
#include "support/fake_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QUrlQuery>
#include <ctime>
#include <memory>
#include <optional>

namespace {

// Microseconds since the epoch. The last six digits, 123000, are the ".123" in the "updated_at"
// that requestsAsTheTableExpects compares byte for byte.
const qint64 kNow = 1772738531123000; // 2026-03-05T19:22:11.123Z

// Rows with just an id, keywords and a creation time. The loads that use them succeed, so a row
// may lack the other columns and still be read.
QByteArray rows(std::initializer_list<const char *> ids)
{
    QJsonArray array;
    for (const char *id : ids)
        array.append(QJsonObject{{"id", id}, {"keywords", id}, {"created_at", "2026-01-01T00:00:00Z"}});
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QStringList idsOf(const QList<KnowledgeBaseEntry> &entries)
{
    QStringList ids;
    for (const KnowledgeBaseEntry &entry : entries)
        ids.append(entry.id());
    return ids;
}

} // namespace

// Each test gets a server, client and service of its own, and scripts the server by HTTP method or
// by counting requests. Calls pass the test object as the receiver and a callback from into(),
// then wait for the outcome to be filled.
class KnowledgeBaseServiceFaultsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void requestsAsTheTableExpects();
    void newestLoadDecides_data();
    void newestLoadDecides();
    void unreadableRowFailsTheLoad();
    void failedReloadFailsTheWrite();

private:
    using Outcome = std::optional<Result<void>>;
    // Keeps a reference, so the outcome must outlive the call. An empty outcome means no answer
    // yet, which is why tests reset it before using it for the next call.
    KnowledgeBaseService::Done into(Outcome &outcome)
    {
        return [&outcome](Result<void> r) { outcome.emplace(std::move(r)); };
    }
    QList<FakeServer::Request> requestsTo(const QByteArray &method) const;

    std::unique_ptr<FakeServer> m_server;
    std::unique_ptr<SupabaseClient> m_client;
    std::unique_ptr<SnackQueue> m_messages;
    std::unique_ptr<SectionContext> m_context;
    std::unique_ptr<KnowledgeBaseService> m_service;
};

// The expected record spells its time with "+00:00", so the zone is fixed before a test runs.
// tzset() makes the C library take up the changed variable.
void KnowledgeBaseServiceFaultsTest::initTestCase()
{
    qputenv("TZ", "UTC");
    tzset();
}

// Built from the bottom up: the client needs the server's URL, the context a pointer to the client
// and a reference to the queue, and the service the context.
void KnowledgeBaseServiceFaultsTest::init()
{
    m_server = std::make_unique<FakeServer>();
    QVERIFY(m_server->listen());
    m_client = std::make_unique<SupabaseClient>(
        m_server->httpUrl(), QStringLiteral("anon"),
        std::make_unique<MemorySessionStore>(FakeServer::sessionReply(QStringLiteral("t1"))));
    m_client->initialize();
    m_messages = std::make_unique<SnackQueue>(nullptr);
    m_context = std::make_unique<SectionContext>(m_client.get(), *m_messages, SectionContext::Addresses{});
    m_service = std::make_unique<KnowledgeBaseService>(*m_context, nullptr);
    // A clock that stands still makes the written "updated_at" predictable to the millisecond.
    m_service->setClock([] { return kNow; });
}

// Taken down from the top, so that nothing outlives the object it was handed by pointer or
// reference.
void KnowledgeBaseServiceFaultsTest::cleanup()
{
    m_service.reset();
    m_context.reset();
    m_messages.reset();
    m_client.reset();
    m_server.reset();
}

QList<FakeServer::Request> KnowledgeBaseServiceFaultsTest::requestsTo(const QByteArray &method) const
{
    QList<FakeServer::Request> found;
    for (const FakeServer::Request &request : m_server->requests()) {
        if (request.method == method)
            found.append(request);
    }
    return found;
}

void KnowledgeBaseServiceFaultsTest::requestsAsTheTableExpects()
{
    // Writes are answered without a body, so the list can get its rows from the reload's GET
    // alone.
    m_server->setHandler([](const FakeServer::Request &request) -> FakeServer::Reply {
        if (request.method == "GET")
            return FakeServer::rowsReply(rows({"a"}));
        return {request.method == "POST" ? 201 : 204, {}, {}, 0};
    });

    Outcome outcome;
    // The space in the id is deliberate: it must reach the server as "%20", giving "id=eq.k%201".
    m_service->toggleActive(QStringLiteral("k 1"), false, this, into(outcome));
    QTRY_VERIFY(outcome.has_value());
    QVERIFY2(outcome->ok(), qPrintable(outcome->error()));
    outcome.reset();
    // Neither the id "ignored" nor the creation time 0 may appear in what is written; the row to
    // update is named by the separate argument.
    const KnowledgeBaseEntry entry("ignored", "envio, entrega", "En 48 horas", 80, true, std::nullopt, 0);
    m_service->updateEntry(QStringLiteral("k2"), entry, this, into(outcome));
    QTRY_VERIFY(outcome.has_value());
    outcome.reset();
    m_service->addEntry(entry, this, into(outcome));
    QTRY_VERIFY(outcome.has_value());
    outcome.reset();
    m_service->deleteEntry(QStringLiteral("k3"), this, into(outcome));
    QTRY_VERIFY(outcome.has_value());

    const QList<FakeServer::Request> patches = requestsTo("PATCH");
    QCOMPARE(patches.size(), 2);
    QCOMPARE(patches.at(0).path, "/rest/v1/knowledge_base_velora");
    QCOMPARE(patches.at(0).rawQuery, "id=eq.k%201");
    QCOMPARE(patches.at(0).body, R"({"active":false})");
    QCOMPARE(patches.at(1).rawQuery, "id=eq.k2");
    // Compared as bytes, so the order of the keys counts too. The missing category is sent as an
    // explicit null, which clears a stored one, and an update and an insert send the same record.
    const QByteArray record =
        R"({"keywords":"envio, entrega","answer":"En 48 horas","priority":80,)"
        R"("active":true,"category":null,"updated_at":"2026-03-05T19:22:11.123+00:00"})";
    QCOMPARE(patches.at(1).body, record);
    const QList<FakeServer::Request> posts = requestsTo("POST");
    QCOMPARE(posts.size(), 1);
    QCOMPARE(posts.at(0).body, record);
    const QList<FakeServer::Request> deletes = requestsTo("DELETE");
    QCOMPARE(deletes.size(), 1);
    QCOMPARE(deletes.at(0).rawQuery, "id=eq.k3");

    // One reload after each write: every column, highest priority first, empty ones last.
    const QList<FakeServer::Request> reads = requestsTo("GET");
    // Four writes were made (switch, update, add, delete), and the service read the table once for
    // each.
    QCOMPARE(reads.size(), 4);
    const QUrlQuery query(QString::fromLatin1(reads.at(0).rawQuery));
    QCOMPARE(query.queryItemValue("select", QUrl::FullyDecoded), "*");
    // Checks just the start, which leaves room for further sort keys after the priority.
    QVERIFY2(query.queryItemValue("order", QUrl::FullyDecoded).startsWith("priority.desc.nullslast"),
             qPrintable(query.query()));
    // In PostgREST a parameter named after a column is a filter, and one here would leave rows out
    // of the list.
    QVERIFY(!query.hasQueryItem("priority"));
    QCOMPARE(idsOf(m_service->entries()), QStringList{"a"});
}

void KnowledgeBaseServiceFaultsTest::newestLoadDecides_data()
{
    QTest::addColumn<int>("firstDelay");
    QTest::addColumn<int>("secondDelay");

    // Delays in milliseconds. Here the newer rows are in place when the older reply arrives 400 ms
    // later.
    QTest::newRow("older answers last") << 400 << 0;
    // The older reply comes at about 150 ms and the newer at 600, which leaves some 450 ms to look
    // at the state in between.
    QTest::newRow("older answers first") << 150 << 600;
}

void KnowledgeBaseServiceFaultsTest::newestLoadDecides()
{
    QFETCH(int, firstDelay);
    QFETCH(int, secondDelay);

    int reads = 0;
    m_server->setHandler([&](const FakeServer::Request &) {
        return ++reads == 1 ? FakeServer::rowsReply(rows({"old"}), firstDelay)
                            : FakeServer::rowsReply(rows({"new"}), secondDelay);
    });
    Outcome first, second;
    m_service->loadEntries(this, into(first));
    // Replies are given out by order of arrival, so the first read must have reached the server
    // before the second starts; otherwise "old" could go to the newer load.
    QTRY_COMPARE(reads, 1);
    m_service->loadEntries(this, into(second));

    if (firstDelay < secondDelay) {
        // The older reply is dropped: the list waits for the newer one, and so does the flag.
        QTRY_VERIFY(first.has_value());
        QVERIFY(!second.has_value());
        QVERIFY(m_service->isLoading());
        // The first caller has been told of its success, and still its row "old" was not put in
        // the list.
        QVERIFY(m_service->entries().isEmpty());
    }
    QTRY_VERIFY(first.has_value() && second.has_value());
    // Each caller hears of its own read; the list is the newest one's whatever the order.
    QVERIFY(first->ok());
    QVERIFY(second->ok());
    QCOMPARE(idsOf(m_service->entries()), QStringList{"new"});
    QVERIFY(!m_service->isLoading());
}

void KnowledgeBaseServiceFaultsTest::unreadableRowFailsTheLoad()
{
    int reads = 0;
    m_server->setHandler([&](const FakeServer::Request &) {
        // The first load is good, so that the failing one has a list it could spoil.
        if (++reads == 1)
            return FakeServer::rowsReply(rows({"a", "b"}));
        // Row c can be read and row d cannot, as 50.5 is not whole. One bad row fails the whole
        // load, so c must not turn up either.
        return FakeServer::rowsReply(
            R"([{"id":"c","created_at":"2026-01-01T00:00:00Z"},{"id":"d","priority":50.5,"created_at":"2026-01-01T00:00:00Z"}])");
    });
    Outcome outcome;
    m_service->loadEntries(this, into(outcome));
    QTRY_VERIFY(outcome.has_value());
    QCOMPARE(idsOf(m_service->entries()), (QStringList{"a", "b"}));

    outcome.reset();
    m_service->loadEntries(this, into(outcome));
    // The flag rises within the call itself, before the event loop runs again.
    QVERIFY(m_service->isLoading());
    QTRY_VERIFY(outcome.has_value());
    QVERIFY(!outcome->ok());
    // The message names both the column and the row's id, so the bad row can be found in the
    // table.
    QCOMPARE(outcome->error(), R"(Exception: "priority" of knowledge base entry d is not a whole number)");
    QVERIFY(!m_service->isLoading());
    QCOMPARE(idsOf(m_service->entries()), (QStringList{"a", "b"}));
}

void KnowledgeBaseServiceFaultsTest::failedReloadFailsTheWrite()
{
    // Writes succeed and reads fail, which parts the write's own result from that of its reload.
    m_server->setHandler([](const FakeServer::Request &request) -> FakeServer::Reply {
        if (request.method == "GET")
            return {500, R"({"code":"XX000","message":"the read went wrong"})", {}, 0};
        return {204, {}, {}, 0};
    });
    Outcome outcome;
    m_service->toggleActive(QStringLiteral("k1"), true, this, into(outcome));
    QTRY_VERIFY(outcome.has_value());
    // Stored, and yet reported as a failure: the list could not be brought up to date.
    QVERIFY(!outcome->ok());
    QCOMPARE(outcome->error(), "the read went wrong");
    // The failed reload must not lead the service to send the write again.
    QCOMPARE(requestsTo("PATCH").size(), 1);

    // A caller that has gone hears nothing; the reload happens all the same.
    auto gone = std::make_unique<QObject>();
    bool heard = false;
    m_service->deleteEntry(QStringLiteral("k1"), gone.get(), [&](Result<void>) { heard = true; });
    // Destroyed before the event loop runs again, so the delete's reply cannot have been handled
    // while the receiver still existed.
    gone.reset();
    // One read from the switch above and one from this delete.
    QTRY_COMPARE(requestsTo("GET").size(), 2);
    // Waits for the reload to end before looking at `heard`, so that a callback wrongly kept would
    // have had its chance to run.
    QTRY_VERIFY(!m_service->isLoading());
    QVERIFY(!heard);
}

QTEST_GUILESS_MAIN(KnowledgeBaseServiceFaultsTest)
#include "knowledge_base_service_faults_test.moc"
