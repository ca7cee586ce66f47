#pragma once

#include "backend/postgrest_query.h"
#include "common/result.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <nlohmann/json.hpp>

class SupabaseClient;

using JsonRows = QList<QJsonObject>;
// Rows as nlohmann reads them, which keeps what Qt's reader loses: a number written with a
// decimal point stays a decimal (3.0 is not 3), and keys keep the order of the reply.
using WrittenJsonRows = QList<nlohmann::ordered_json>;

// Table reads and writes over PostgREST (/rest/v1) with the signed-in user's rights.
//
// Every call sends the project key and the user's access token (the anon key when signed out);
// an expired-token reply leads to one refresh of the session and one retry. A read without a
// limit returns every row: it pages through the server's row cap, which the client cannot
// know, each page continuing after the last row of the one before. Results are delivered on the UI thread
// only while `context` lives; when it is destroyed, requests still under way are aborted.
//
// A read fails, instead of going on for ever, when a page ends on the row the page before ended
// on (a server that answers every continuation with the same page), and when it would take in
// more than its ceiling of reply text: over all its pages for select() and selectAsWritten(),
// which hold every row, and for each page for the reads that hand their pages on.
class PostgrestClient {
public:
    // 128 MiB of JSON: more than twice the 100,000 orders of the large-load benchmark.
    static constexpr qint64 defaultReadCeiling = 128 * 1024 * 1024;

    explicit PostgrestClient(SupabaseClient &client);

    // Rows asked for per request (hosted projects cap replies at 1000 rows anyway).
    void setPageSize(int rows) { m_pageSize = rows; }
    // Bytes of reply text one read may hold at once.
    void setReadCeiling(qint64 bytes) { m_readCeiling = bytes; }

    void select(const PostgrestQuery &query, QObject *context,
                std::function<void(Result<JsonRows>)> done) const;
    // The same read, its rows decoded as written.
    void selectAsWritten(const PostgrestQuery &query, QObject *context,
                         std::function<void(Result<WrittenJsonRows>)> done) const;
    // The rows page by page as they arrive, in the read's order, for a caller that takes them in
    // without keeping them all. `onPage` returns whether to go on: false ends the read there,
    // without `done`. Otherwise `done` follows the last page, or a failure (after which no page
    // comes).
    void selectPages(const PostgrestQuery &query, QObject *context, std::function<bool(JsonRows)> onPage,
                     std::function<void(Result<void>)> done) const;

    // A page as its reader's own decoder took it in: how many rows the reply held, the values of
    // the last row taken (the fields PostgrestQuery::continuationKeys names) that the next page
    // continues after, and what hands the page to the reader, in the order of the pages.
    struct DecodedPage {
        qint64 rows = 0;
        QJsonObject last;
        std::function<bool()> handOn;
    };
    // Decodes a reply's body, taking at most `maxRows` rows of it; a failure ends the read.
    using PageDecoder = std::function<Result<DecodedPage>(const QByteArray &body, qint64 maxRows)>;
    // The same paged read for a reader that decodes the replies itself (fast paths that keep
    // only a few fields of each row). `handOn` returns whether to go on, as `onPage` does.
    void selectDecoded(const PostgrestQuery &query, QObject *context, PageDecoder decode,
                       std::function<void(Result<void>)> done) const;
    // How many rows the read would give, as the server counts them (HEAD with
    // "Prefer: count=exact"); its limit, if any, is not applied.
    void count(const PostgrestQuery &query, QObject *context, std::function<void(Result<qint64>)> done) const;
    void insert(const QString &table, const QJsonObject &row, QObject *context,
                std::function<void(Result<void>)> done) const;
    // Changes the row whose "id" equals `id`.
    void update(const QString &table, const QString &id, const QJsonObject &changes, QObject *context,
                std::function<void(Result<void>)> done) const;
    // The same writes with a body whose keys travel in the order given.
    void insert(const QString &table, const nlohmann::ordered_json &row, QObject *context,
                std::function<void(Result<void>)> done) const;
    void update(const QString &table, const QString &id, const nlohmann::ordered_json &changes,
                QObject *context, std::function<void(Result<void>)> done) const;
    // Deletes the row whose "id" equals `id`.
    void remove(const QString &table, const QString &id, QObject *context,
                std::function<void(Result<void>)> done) const;

private:
    QPointer<SupabaseClient> m_client;
    int m_pageSize = 1000;
    qint64 m_readCeiling = defaultReadCeiling;
};
