// Searching 100,000 orders as the orders section does: PostgrestClient::select of the section's
// read with the search's or=(…) of imatch and ilike conditions (velora-server in its own process,
// SQLite or PostgreSQL), against the same read without the search filter (the newest 50 the
// section lists before anybody types). Each search is timed from the call to the delivered rows.
//
//   newest 50       the section's read without a search
//   by number       "Pedido #" and the short number of one order
//   by name         a first and last name typed without accents, matching a few hundred orders
//   by phone        seven digits of one customer's phone, typed with blanks
//   rare word       a text no order holds: every row is looked at, nothing is sent
//
// Rounds alternate the reads; medians are reported. The server is filled by a child run of this
// program (--fill).
// Usage: orders_search_bench [rounds, default 5] [orders, default 100000]
// PostgreSQL: VELORA_TEST_BACKEND=postgres VELORA_TEST_POSTGRES_URL=postgres://…

#include "backend/postgrest_client.h"
#include "backend/postgrest_query.h"
#include "backend/supabase_client.h"
#include "bench_arguments.h"
#include "bench_support.h"
#include "orders/order_search.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QRandomGenerator>
#include <cmath>
#include <cstdio>
#include <optional>

namespace {

const QString kEmail = QStringLiteral("search@velora.test");
const QString kPassword = QStringLiteral("search bench password");
const QString kTable = QStringLiteral("orders_velora");

const char *const kFirst[] = {"José",     "María",     "Lucía",  "Andrés",  "Sofía",   "Julián",   "Camila",
                              "Ramón",    "Valentina", "Martín", "Inés",    "Tomás",   "Ana",      "Óscar",
                              "Verónica", "Iván",      "Mónica", "Joaquín", "Daniela", "Sebastián"};
const char *const kLast[] = {"Pérez", "Gómez",    "Rodríguez", "Muñoz",   "Díaz",   "Hernández", "Jiménez",
                             "López", "Martínez", "Sánchez",   "Ramírez", "Torres", "Álvarez",   "Castaño",
                             "Ortiz", "Núñez",    "Vásquez",   "Guzmán",  "Peña",   "Suárez"};

QJsonObject order(QRandomGenerator &rnd)
{
    const char *const statuses[] = {"pending", "processing", "delivered", "cancelled"};
    double total = 0;
    const QJsonArray items = bench::randomItems(rnd, 4, total);
    // 400 names, each on about 250 orders, with a second surname for variety.
    const QString name =
        QStringLiteral("%1 %2 %3")
            .arg(QString::fromUtf8(kFirst[rnd.bounded(20)]), QString::fromUtf8(kLast[rnd.bounded(20)]),
                 QString::fromUtf8(kLast[rnd.bounded(20)]));
    const QString created = bench::randomMinuteOf2024(rnd);
    return QJsonObject{
        {"user_name", name},
        {"user_phone", QStringLiteral("+57 3%1 %2 %3")
                           .arg(rnd.bounded(10, 99))
                           .arg(rnd.bounded(100, 999))
                           .arg(rnd.bounded(1000, 9999))},
        {"delivery_address", bench::randomAddress(rnd)},
        {"items", items},
        {"total", std::round(total * 100) / 100},
        {"status", QString::fromLatin1(statuses[rnd.bounded(4)])},
        {"created_at", created},
    };
}

PostgrestQuery sectionRead(const QString &search)
{
    PostgrestQuery query = PostgrestQuery(kTable).order(QStringLiteral("created_at"));
    const auto conditions = OrderSearch::conditions(search);
    return conditions.isEmpty() ? query.limit(50) : query.anyOf(conditions);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (const auto fill = bench::fillRequest(argc, argv)) {
        QRandomGenerator rnd(11);
        return bench::fillOrders(fill->dir, kEmail, kPassword, fill->count, [&](int) { return order(rnd); });
    }
    const int rounds = bench::countArgument(argc, argv, 1, 5);
    const int orders = bench::countArgument(argc, argv, 2, 100000);

    bench::ReadBackend backend;
    if (!backend.start(orders, kEmail, kPassword))
        return 1;
    SupabaseClient &client = backend.client();

    auto read = [&](const QString &search, qsizetype *count) -> double {
        std::optional<Result<JsonRows>> rows;
        QElapsedTimer timer;
        timer.start();
        PostgrestClient(client).select(sectionRead(search), &app,
                                       [&](Result<JsonRows> r) { rows.emplace(std::move(r)); });
        bench::wait(rows);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (!rows || !rows->ok()) {
            std::fprintf(stderr, "read failed: %s\n", rows ? qPrintable(rows->error()) : "no reply");
            return -1;
        }
        if (count)
            *count = rows->value().size();
        return ms;
    };

    // Texts made from orders that exist: one order's number and phone.
    JsonRows sample;
    {
        std::optional<Result<JsonRows>> rows;
        PostgrestClient(client).select(PostgrestQuery(kTable).order(QStringLiteral("created_at")).limit(1),
                                       &app, [&](Result<JsonRows> r) { rows.emplace(std::move(r)); });
        if (!bench::wait(rows) || !rows->ok() || rows->value().isEmpty())
            return 1;
        sample = rows->value();
    }
    const QString id = sample.first().value("id").toString();
    const QString phone = sample.first().value("user_phone").toString();
    struct Case {
        const char *name;
        QString text;
        QList<double> ms;
        qsizetype rows = 0;
    };
    QList<Case> cases{{"newest 50", QString(), {}},
                      {"by number", QStringLiteral("Pedido #") + id.left(8).toUpper(), {}},
                      {"by name", QStringLiteral("jose perez"), {}},
                      {"by phone", phone.right(8), {}},
                      {"rare word", QStringLiteral("zzyzx"), {}}};
    for (int round = 0; round < rounds; ++round) {
        for (Case &c : cases) {
            const double ms = read(c.text, &c.rows);
            if (ms < 0)
                return 1;
            c.ms << ms;
        }
    }
    const double base = bench::median(cases.first().ms);
    std::printf("%s, %d orders, %d rounds\n", qPrintable(backend.database().describe()), orders, rounds);
    for (const Case &c : cases) {
        std::printf("%-12s %-26s %6lld rows  median %8.1f ms  %6.1fx the newest 50\n", c.name,
                    qPrintable(QStringLiteral("\"") + c.text + QStringLiteral("\"")),
                    static_cast<long long>(c.rows), bench::median(c.ms), bench::median(c.ms) / base);
    }
    return 0;
}
