// How the bot treats a customer's message: whom it answers, which knowledge base answer it
// picks, and what it logs and counts.

#include "bot/bot_inbox.h"
#include "bot/bot_store.h"
#include "storage/table_store.h"
#include "support/test_server.h"

#include <QJsonArray>
#include <QTest>

using namespace vserver;

// Checks the bot's decisions in two table-driven tests and its bookkeeping in one test against a
// running server. Each method ending in _data fills rows, and Qt Test calls the method of the same
// name once per row, where QFETCH reads the columns by name. The last test sends three messages
// through one inbox in a fixed order, because its expected counts build on each other. The
// metatype declarations let the two structs travel through those rows as QVariants.
Q_DECLARE_METATYPE(vserver::BotSettings)
Q_DECLARE_METATYPE(vserver::IncomingChat)

class BotInboxTest : public QObject {
    Q_OBJECT

private slots:
    void answersByListsAndKindOfChat_data();
    void answersByListsAndKindOfChat();
    void picksKnowledgeBaseAnswer_data();
    void picksKnowledgeBaseAnswer();
    void logsEveryQueryAndCountsOnlyAnswers();
};

void BotInboxTest::answersByListsAndKindOfChat_data()
{
    QTest::addColumn<BotSettings>("settings");
    QTest::addColumn<IncomingChat>("chat");
    QTest::addColumn<bool>("answered");

    const BotSettings defaults;
    // The two flags after the number say whether the sender is a contact and whether the chat is a
    // group; the group below has both set.
    const IncomingChat contact{QStringLiteral("5215550001111"), true, false};
    const IncomingChat stranger{QStringLiteral("5215550002222"), false, false};
    const IncomingChat group{QStringLiteral("5215550003333"), true, true};

    // This contact would be answered by the defaults and is whitelisted too, so only the switch
    // can explain the silence.
    BotSettings off = defaults;
    off.botEnabled = false;
    off.whitelistNumbers = {contact.phoneNumber};
    // The defaults answer neither of these two numbers, so a reply here can only come from the
    // whitelist.
    BotSettings listed = defaults;
    listed.whitelistNumbers = {stranger.phoneNumber, group.phoneNumber};
    BotSettings both = defaults;
    both.whitelistNumbers = {contact.phoneNumber};
    both.blacklistNumbers = {contact.phoneNumber};
    // With strangers let in, the blacklist alone keeps this number out; the group's number is not
    // listed and gets its answer.
    BotSettings everyone = defaults;
    everyone.respondToNonContacts = true;
    everyone.respondToGroups = true;
    everyone.blacklistNumbers = {stranger.phoneNumber};
    BotSettings nobody = defaults;
    nobody.respondToContacts = false;

    QTest::newRow("defaults: contact") << defaults << contact << true;
    QTest::newRow("defaults: stranger") << defaults << stranger << false;
    QTest::newRow("defaults: group") << defaults << group << false;
    QTest::newRow("switched off, even whitelisted") << off << contact << false;
    QTest::newRow("whitelisted stranger") << listed << stranger << true;
    QTest::newRow("whitelisted in a group") << listed << group << true;
    QTest::newRow("blacklist beats whitelist") << both << contact << false;
    QTest::newRow("blacklisted although strangers are answered") << everyone << stranger << false;
    QTest::newRow("groups answered") << everyone << group << true;
    QTest::newRow("contacts not answered") << nobody << contact << false;
}

void BotInboxTest::answersByListsAndKindOfChat()
{
    QFETCH(BotSettings, settings);
    QFETCH(IncomingChat, chat);
    QFETCH(bool, answered);
    QCOMPARE(botAnswers(settings, chat), answered);
}

void BotInboxTest::picksKnowledgeBaseAnswer_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("answer");

    // "envio" has to be found in "ENVÍOS", so case, the accent and the plural ending must not
    // prevent the match.
    QTest::newRow("keyword without accent in an accented text") << "¿Hacen ENVÍOS hoy?"
                                                                << "envios";
    // The opposite direction: here the accent is in the stored keyword "horário" and the customer
    // types none.
    QTest::newRow("accented keyword, plain text") << "cual es el horario"
                                                  << "horario";
    // Both "pago" (priority 80) and "envio" (priority 50) occur in the text. The winning entry
    // comes later in the list, so taking the first match would give "envios".
    QTest::newRow("higher priority wins") << "pago del envio"
                                          << "pagos";
    QTest::newRow("inactive entry is skipped") << "quiero una promocion"
                                               << "";
    // The entry with the keywords " , " is active and has the top priority, 99. If its blank
    // pieces counted as keywords they would match any text, and "vacio" would be picked here.
    QTest::newRow("no keyword") << "hola"
                                << "";
}

void BotInboxTest::picksKnowledgeBaseAnswer()
{
    QFETCH(QString, text);
    QFETCH(QString, answer);
    const auto entry = [](const char *keywords, const char *answerText, int priority, bool active) {
        return QJsonObject{{QStringLiteral("keywords"), QString::fromUtf8(keywords)},
                           {QStringLiteral("answer"), QString::fromUtf8(answerText)},
                           {QStringLiteral("priority"), priority},
                           {QStringLiteral("active"), active}};
    };
    const QList<QJsonObject> entries{
        entry("envio, entrega, delivery", "envios", 50, true), entry("horário,abierto", "horario", 40, true),
        entry("pago, tarjeta", "pagos", 80, true), entry("promocion", "promociones", 90, false),
        entry(" , ", "vacio", 99, true)};
    QCOMPARE(BotInbox::knowledgeBaseAnswer(entries, text), answer);
}

void BotInboxTest::logsEveryQueryAndCountsOnlyAnswers()
{
    TestServer server;
    QVERIFY(server.start());
    ServerContext &ctx = server.server().context();
    TableStore tables(ctx);
    // The row gives neither priority nor active, so the first reply below also shows that an entry
    // stored without them is used.
    QVERIFY(tables
                .insert(QStringLiteral("knowledge_base_velora"),
                        {QJsonObject{{QStringLiteral("keywords"), QStringLiteral("envio")},
                                     {QStringLiteral("answer"), QStringLiteral("Enviamos en 45 minutos.")}}})
                .ok());
    BotInbox inbox(ctx, tables);
    // Opened on the server's own database, so it reads the counters that the inbox changes.
    BotStore store(*ctx.db);
    QString error;

    const IncomingChat contact{QStringLiteral("5215550001111"), true, false};
    auto reply = inbox.receive(contact, QStringLiteral("¿Hacen envío?"), &error);
    // The reply is dereferenced next, so an empty one has to end the test here, with the error
    // text shown.
    QVERIFY2(reply, qPrintable(error));
    QVERIFY(reply->answered);
    QCOMPARE(reply->queryRow.value(QLatin1String("response")).toString(),
             QStringLiteral("Enviamos en 45 minutos."));
    // No keyword matches, so the customer gets the fallback text, and that counts as a processed
    // message too: 1 + 1 = 2.
    reply = inbox.receive(contact, QStringLiteral("hola"), &error);
    QVERIFY2(reply, qPrintable(error));
    QCOMPARE(reply->queryRow.value(QLatin1String("response")).toString(), BotInbox::fallbackAnswer());
    QCOMPARE(store.metrics(&error)->messagesProcessed, 2);

    // Switched off, the bot stays silent but the customer's question is still on record.
    QCOMPARE(store.toggleEnabled(&error), std::optional<bool>(false));
    reply = inbox.receive(contact, QStringLiteral("¿Hacen envío?"), &error);
    QVERIFY2(reply, qPrintable(error));
    QVERIFY(!reply->answered);
    // The row holds null, not the fallback text, so an unanswered question can be told from an
    // answered one.
    QVERIFY(reply->queryRow.value(QLatin1String("response")).isNull());
    QCOMPARE(store.metrics(&error)->messagesProcessed, 2);

    const auto logged = tables.select(QStringLiteral("customer_queries_velora"));
    QVERIFY(logged.ok());
    // Three messages were received and two counted; index 2 is the one that came in while the bot
    // was off.
    QCOMPARE(logged.value().size(), 3);
    QCOMPARE(logged.value().object(2).value(QLatin1String("customer_phone")).toString(), contact.phoneNumber);
}

QTEST_GUILESS_MAIN(BotInboxTest)
#include "bot_inbox_test.moc"
