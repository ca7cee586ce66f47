// Hostile requests against velora-server, generated from a seed so that a run can be repeated
// exactly: mangled query strings, numbers at and past the 64-bit edges, invalid JSON bodies,
// forged, expired and foreign tokens, browser origins, every route and method. An in-process
// server on SQLite holding the demo market; the requests go over loopback HTTP, one connection
// each, written byte for byte.
//
// What every reply must be: an answer (within 10 s), never a 5xx, and, when it has a body, JSON.
// What a refused request (any 4xx) must leave: the database exactly as it was, checked with
// SQLite's count of changed rows over the whole database (auth, bot and market tables alike).
//
// Usage: server_fuzz [requests, default 15000] [seed, default 1]. Exits 1 on the first broken
// rule, printing the request that broke it.

#include "core/strict_json.h"
#include "seed/market_seed.h"
#include "support/test_accounts.h"
#include "support/test_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>
#include <cstdio>

namespace {

// Sends generated requests one at a time to a server in this process and stops at the first reply
// that breaks a rule. Generator builds the raw bytes of a request, exchange() sends them over a
// fresh socket and parses the answer into a Reply, whose complete stays false when no whole answer
// came, and main() judges it. changedRows() is read before each request and again after a refusal,
// so a write that slipped through shows as a difference. One seed feeds both the demo data and
// Generator's single random source, and nothing is reset between requests.
struct Reply {
    int status = 0;
    QByteArray body;
    bool complete = false;
};

// The result is incomplete when the connection fails, the server closes early or 10 s pass; main()
// treats the three alike.
Reply exchange(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return {};
    QByteArray data;
    Reply reply;
    QEventLoop loop;
    const auto check = [&] {
        // Runs on each arrival and once more on disconnect, so bytes that came with the close are
        // read before the socket's state is tested.
        data += socket.readAll();
        const qsizetype headEnd = data.indexOf("\r\n\r\n");
        if (headEnd >= 0) {
            // Lower case makes the header match however the server spells it.
            const QByteArray head = data.left(headEnd).toLower();
            const qsizetype at = head.indexOf("\r\ncontent-length:");
            // 17 is the length of "\r\ncontent-length:", and at + 2 steps over its own '\r'. For
            // "\r\ncontent-length: 12\r\n" the slice is " 12", trimmed to 12. When it is the last
            // header no '\r' follows, and the negative length makes mid() take the rest. Without
            // the header the length is 0 and the reply ends with its head.
            const qsizetype length =
                at < 0 ? 0 : head.mid(at + 17, head.indexOf('\r', at + 2) - at - 17).trimmed().toLongLong();
            if (data.size() >= headEnd + 4 + length) {
                // "HTTP/1.1 " takes nine characters, so the status code is the three after them.
                reply.status = data.mid(9, 3).toInt();
                reply.body = data.mid(headEnd + 4, length);
                reply.complete = true;
            }
        }
        if (reply.complete || socket.state() == QAbstractSocket::UnconnectedState)
            loop.quit();
    };
    // The loop is the context of both connections and is destroyed before the socket, so the
    // socket's own closing cannot call check once the locals it uses are gone.
    QObject::connect(&socket, &QTcpSocket::readyRead, &loop, check);
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, check);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    socket.write(request);
    loop.exec();
    return reply;
}

// The request generator: each part picked from hostile and ordinary choices alike.
class Generator {
public:
    Generator(quint32 seed, QStringList tokens, QByteArray anonKey)
        : m_random(seed)
        , m_tokens(std::move(tokens))
        , m_anonKey(std::move(anonKey))
    {
    }

    // Reports the method through the pointer so that main() can tell refused writes from refused
    // reads. The draws come from one random source, so adding, removing or moving one changes what
    // a given seed produces from there on.
    QByteArray request(QByteArray *method)
    {
        // Repeated names are weights: GET is drawn 2 times in 11, PUT once.
        static const QByteArrayList methods = {"GET",   "GET",    "HEAD",   "POST",    "POST", "PATCH",
                                               "PATCH", "DELETE", "DELETE", "OPTIONS", "PUT"};
        *method = pick(methods);
        QByteArray target = path() + query();
        QByteArray head = *method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
        // About 85.5 % of requests carry the server's key (0.90 x 0.95), 4.5 % carry junk and 10 %
        // have no key header.
        if (chance(90))
            head += "apikey: " + (chance(95) ? m_anonKey : junk(40)) + "\r\n";
        if (chance(80))
            head += "Authorization: Bearer " + pick(m_tokens).toLatin1() + "\r\n";
        if (chance(30))
            head += "Prefer: " +
                    pick({"return=representation", "count=exact", "return=minimal, count=exact",
                          "resolution=merge-duplicates", "missing=default", junk(20)}) +
                    "\r\n";
        if (chance(10))
            head += "Range: " + pick({"0-9", "5-", "9223372036854775807-", "3-1", "-5", junk(12)}) + "\r\n";
        if (chance(10))
            head += "Origin: http://page.example\r\n";
        const QByteArray payload = *method == "GET" || *method == "HEAD" ? QByteArray() : body();
        // A body goes out with its exact length, so even a broken one arrives whole and the server
        // is not left waiting for more. An empty one states a length of 0 half the time and
        // otherwise leaves both headers out.
        if (!payload.isEmpty() || chance(50))
            head +=
                "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(payload.size()) +
                "\r\n";
        return head + "\r\n" + payload;
    }

private:
    // bounded(100) gives 0 to 99, so chance(5) is true for 0 to 4.
    bool chance(int percent) { return int(m_random.bounded(100)) < percent; }
    // The list must not be empty.
    template<typename T> T pick(const QList<T> &from) { return from.at(m_random.bounded(int(from.size()))); }
    // Takes braced lists, from which the template cannot deduce its type. The whole list is built
    // before the choice, so a junk() in it uses up random numbers even when another entry wins.
    QByteArray pick(std::initializer_list<QByteArray> from) { return pick(QByteArrayList(from)); }

    // The length runs from 0 to maxLength, both included, so the result may be empty.
    QByteArray junk(int maxLength)
    {
        // Holds no '\r' or '\n': junk placed in a header cannot end it, so the request keeps its
        // framing. The last two bytes form one UTF-8 character but are drawn singly, which can
        // give invalid UTF-8.
        static const QByteArray alphabet = "abcxyz019_-.,:()\"'\\*%+ &=;!{}[]<>\t\x01\x7f\xc3\xa9";
        QByteArray out;
        const int length = int(m_random.bounded(maxLength + 1));
        for (int i = 0; i < length; ++i)
            out += alphabet.at(m_random.bounded(int(alphabet.size())));
        return out;
    }
    // What may sit in a request target: junk is percent-encoded, but not always well.
    QByteArray encoded(const QByteArray &text)
    {
        // The excluded characters serve as filter and list syntax and reach the server as they
        // are. Spaces are encoded, so the request line keeps its three parts.
        QByteArray out = text.toPercentEncoding("(),.*:\"");
        // "%" and "%zz" are malformed escapes, "%00" is a NUL and "%ff" a byte that is not valid
        // UTF-8.
        if (chance(5))
            out += pick({"%", "%zz", "%00", "%ff", "+"});
        return out;
    }

    QByteArray number()
    {
        // Covers both ends of the signed 64-bit range and one past its top, one past the signed
        // 32-bit top, forms such as 1e3 and 0x10, and an empty string, which gives a bare
        // "limit=".
        return pick({"0", "1", "50", "1000", "-1", "9223372036854775807", "9223372036854775808",
                     "99999999999999999999999", "1e3", "0x10", "", "2147483648", "-9223372036854775808"});
    }

    QByteArray path()
    {
        static const QByteArrayList tables = {"orders_velora",
                                              "delivery_orders",
                                              "customer_queries_velora",
                                              "knowledge_base_velora",
                                              "messenger_status_history",
                                              "notifications",
                                              "auth_users",
                                              "nope"};
        // The first four cases have 1 chance in 10 each; the table routes take the other 6.
        switch (m_random.bounded(10)) {
        case 0:
            return "/auth/v1/" +
                   pick({"token?grant_type=password", "token?grant_type=refresh_token", "logout",
                         "logout?scope=" + encoded(junk(8)), "user", "token?grant_type=x"});
        case 1:
            return "/functions/v1/" + pick({"create_user", "list_users", "delete_user", "toggle_user_status",
                                            "update_user_password", "update_user_role", "send_notification",
                                            "assign_order_to_messenger", encoded(junk(10))});
        case 2:
            return "/bot_velora/" + pick({"status", "settings", "bot/toggle", "bot/response-types",
                                          "bot/whitelist/add", "bot/blacklist/remove", encoded(junk(10))});
        case 3:
            // request() adds no upgrade headers, so this route is met with ordinary HTTP requests.
            return "/realtime/v1/websocket";
        default:
            return "/rest/v1/" + (chance(95) ? pick(tables) : encoded(junk(20)));
        }
    }

    // Gives column=operator.value, such as status=in.(1,2). The three are drawn independently, so
    // an operator can meet a value of the wrong kind, as in total=is.yesterday, and an empty
    // operator gives id=.1.
    QByteArray filter()
    {
        static const QByteArrayList columns = {"id",       "status", "messenger_id", "total", "created_at",
                                               "priority", "active", "nope",         "\"id\""};
        static const QByteArrayList ops = {"eq", "neq",  "gt",     "gte",    "lt", "lte", "is",
                                           "in", "like", "not.eq", "not.in", "xx", ""};
        QByteArray value;
        // Junk takes two of the six numbers; the other kinds have one each.
        switch (m_random.bounded(6)) {
        case 0:
            value = number();
            break;
        case 1:
            value = pick({"null", "true", "not_null", "unknown", "maybe"});
            break;
        case 2:
            // Well-formed lists stand beside nested, unbalanced, empty and unclosed ones. The
            // fourth entry has a comma and an escaped quote inside quoted values, so splitting at
            // commas alone would break it.
            value = pick({"(1,2)", "((1))", "(1,2))", "(\"a,b\",\"c\\\"d\")", "(", "()", "(\"unclosed)",
                          "(" + junk(30) + ")"});
            break;
        case 3:
            value = pick({"2024-03-05T10:00:00Z", "2024-13-45", "9999-12-31T23:59:59+99:99", "yesterday"});
            break;
        default:
            value = junk(30);
        }
        return pick(columns) + '=' + pick(ops) + '.' + encoded(value);
    }

    QByteArray query()
    {
        QByteArrayList parts;
        // Usually 0 to 4 parts; in 3 % of cases 150 to 1149, which makes a very long target. Parts
        // are drawn one by one, so the same parameter can come twice with different values.
        const int count = chance(3) ? 150 + int(m_random.bounded(1000)) : int(m_random.bounded(5));
        for (int i = 0; i < count; ++i) {
            switch (m_random.bounded(6)) {
            case 0: {
                QByteArray select = "select=" + pick({"*", "id,status", "id,,", ",", "a:id", "id::text",
                                                      "items->0", "x(y)", encoded(junk(20))});
                // Adds 2000 more columns, 6000 bytes.
                if (chance(3))
                    select += QByteArray(",id").repeated(2000);
                parts << select;
                break;
            }
            case 1:
                parts << "order=" + pick({"id", "id.desc.nullslast", "created_at.sideways", ".", "id.asc.asc",
                                          encoded(junk(15))});
                break;
            case 2:
                parts << pick({"limit=", "offset="}) + number();
                break;
            case 3:
                parts << pick({"columns=id,status", "on_conflict=id", "on_conflict=status", "or=(id.eq.1)",
                               "columns=" + encoded(junk(10))});
                break;
            default:
                parts << filter();
            }
        }
        // With no parts there is no '?' either.
        return parts.isEmpty() ? QByteArray() : '?' + parts.join('&');
    }

    // Past depth 3 only the six scalar cases are drawn, which is what ends the recursion: at most
    // four containers nest inside the object that body() starts from.
    QByteArray jsonValue(int depth)
    {
        switch (m_random.bounded(depth > 3 ? 6 : 8)) {
        case 0:
            return number().isEmpty() ? "0" : number();
        case 1:
            // These are all valid JSON, but 1e400 is beyond the range of a double.
            return pick({"null", "true", "false", "1e400", "-0.0", "1.5", "\"\""});
        case 2:
            return '"' + pick({"pending", "Mensajero", "admin", "2024-03-05T10:00:00Z", "5215550001111"}) +
                   '"';
        case 3:
            // An unknown escape, a raw tab, a raw NUL, half a surrogate pair and a byte that is
            // not UTF-8. The junk entry is not escaped, so a quote in it ends the string early.
            // The NUL entry gives its size, 5, since a plain literal would be cut at the NUL.
            return pick({"\"\\q\"", "\"a\tb\"", QByteArray("\"a\0b\"", 5), "\"\\ud800\"", "\"\xff\"",
                         "\"" + junk(20) + "\""});
        case 4:
        case 5:
            // Backslashes go first: a"b becomes a\"b. In the other order the backslash added for
            // the quote would be doubled, and the quote would end the string.
            return '"' + junk(20).replace('\\', "\\\\").replace('"', "\\\"") + '"';
        case 6:
            return '[' + jsonValue(depth + 1) + ',' + jsonValue(depth + 1) + ']';
        default:
            return object(depth + 1);
        }
    }

    QByteArray object(int depth)
    {
        static const QByteArrayList keys = {"id",
                                            "status",
                                            "messenger_id",
                                            "notes",
                                            "total",
                                            "items",
                                            "phone",
                                            "password",
                                            "role",
                                            "user_id",
                                            "is_disabled",
                                            "phone_number",
                                            "respond_to_contacts",
                                            "email",
                                            "message",
                                            "nope"};
        QByteArrayList members;
        const int count = int(m_random.bounded(5));
        // Keys are drawn with repetition, so one object may name the same key twice.
        for (int i = 0; i < count; ++i)
            members << '"' + pick(keys) + "\":" + jsonValue(depth);
        return '{' + members.join(',') + '}';
    }

    // Five cases of ten give a single whole object; the other five have one chance each.
    QByteArray body()
    {
        switch (m_random.bounded(10)) {
        case 0:
            return {};
        case 1:
            return junk(60);
        case 2:
            return '[' + object(0) + ',' + object(0) + ']';
        case 3: {
            QByteArray broken = object(0);
            // An object has at least its two braces, so the range is never empty, and at most size
            // - 1 bytes go: "{}" stays as it is or becomes "{".
            broken.chop(int(m_random.bounded(int(broken.size()))));
            return broken;
        }
        case 4:
            // Valid JSON, but 200 arrays deep, to exercise a parser's recursion or nesting limit.
            return QByteArray(200, '[') + QByteArray(200, ']');
        default:
            return object(0);
        }
    }

    QRandomGenerator m_random;
    QStringList m_tokens;
    QByteArray m_anonKey;
};

// SQLite's total_changes() counts the rows inserted, updated or deleted through this connection
// since it was opened. A SELECT leaves it alone, so reading it does not disturb the comparison.
// Gives -1 when the query fails.
qint64 changedRows(vserver::ServerContext &ctx)
{
    const vserver::SqlResult result = ctx.db->exec(QStringLiteral("SELECT total_changes()"));
    return result.ok && !result.rows.isEmpty() ? result.rows.first().value(0).toLongLong() : -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int requests = argc > 1 ? QByteArray(argv[1]).toInt() : 15000;
    const quint32 seed = argc > 2 ? QByteArray(argv[2]).toUInt() : 1;
    qputenv("VELORA_TEST_BACKEND", "sqlite");
    // The server's own warnings about refused input would drown the report.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type == QtFatalMsg || type == QtCriticalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });

    TestServer server;
    if (!server.start()) {
        std::fprintf(stderr, "velora-server did not start\n");
        return 1;
    }
    vserver::ServerContext &ctx = server.server().context();
    QString error;
    const auto messenger = testaccounts::signIn(ctx, testaccounts::Kind::Messenger);
    if (!vserver::seedMarket(ctx, {messenger.userId, QStringLiteral("m-2")}, seed, &error)) {
        std::fprintf(stderr, "seeding failed: %s\n", qPrintable(error));
        return 1;
    }
    const auto admin = testaccounts::signIn(ctx, testaccounts::Kind::Admin);
    const auto staff = testaccounts::signIn(ctx, testaccounts::Kind::Admin);
    const auto nobody = testaccounts::signIn(ctx, testaccounts::Kind::NoRole);
    const QString expired = testaccounts::tokenFor(ctx, staff.userId, staff.sessionId, -60);
    const QString forged =
        vserver::jwt::sign(QJsonObject{{QStringLiteral("sub"), admin.userId},
                                       {QStringLiteral("role"), QStringLiteral("authenticated")},
                                       {QStringLiteral("session_id"), admin.sessionId},
                                       {QStringLiteral("exp"), qint64(4102444800)}},
                           QByteArray("a guessed secret"));
    const QString foreign =
        testaccounts::tokenFor(ctx, QStringLiteral("00000000-0000-4000-8000-000000000000"), staff.sessionId);
    Generator generator(seed,
                        {admin.token, staff.token, messenger.token, nobody.token, expired, forged, foreign,
                         server.anonKey(), QStringLiteral("abc"), QString()},
                        server.anonKey().toLatin1());

    QElapsedTimer timer;
    timer.start();
    QHash<int, int> statuses;
    int refusedWrites = 0;
    for (int i = 0; i < requests; ++i) {
        QByteArray method;
        const QByteArray request = generator.request(&method);
        const qint64 before = changedRows(ctx);
        const Reply reply = exchange(server.server().port(), request);
        const auto fail = [&](const char *rule) {
            std::fprintf(stderr,
                         "request %d (seed %u) broke the rule: %s\nstatus %d, body %s\n--- request ---\n%s\n",
                         i, seed, rule, reply.status, reply.body.left(400).constData(),
                         request.left(2000).constData());
            return 1;
        };
        if (!reply.complete)
            return fail("an answer within 10 s");
        ++statuses[reply.status / 100 * 100];
        if (reply.status >= 500)
            return fail("never a 5xx");
        if (!reply.body.isEmpty() && !vserver::parseStrictJson(reply.body))
            return fail("a body is JSON");
        if (reply.status >= 400) {
            if (changedRows(ctx) != before)
                return fail("a refused request changes nothing");
            refusedWrites += method != "GET" && method != "HEAD";
        }
    }
    const double seconds = timer.elapsed() / 1000.0;
    std::printf("%d requests from seed %u in %.1f s (%.0f/s): 2xx %d, 3xx %d, 4xx %d, 5xx %d; "
                "%d refused writes, none changed a row\n",
                requests, seed, seconds, requests / seconds, statuses.value(200), statuses.value(300),
                statuses.value(400), statuses.value(500), refusedWrites);
    return 0;
}
