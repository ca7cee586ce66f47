#include "backend/postgrest_client.h"

#include "backend/backend_error.h"
#include "backend/content_range.h"
#include "backend/send_request.h"
#include "backend/supabase_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <deque>
#include <limits>
#include <memory>
#include <optional>

namespace {

struct RestRequest {
    QByteArray method;
    QString table;
    QByteArray query;
    QByteArray body;
    // A reply body longer than this is not taken in: the reply is aborted as it passes it.
    std::optional<qint64> maxReplyBytes = std::nullopt;
    QByteArray prefer = {}; // the Prefer header, if any
};

struct RestResponse {
    int status = 0;
    QByteArray body;
    QByteArray contentRange;
    QString transportError;
    bool tooLarge = false; // aborted at the request's maxReplyBytes

    bool ok() const { return status >= 200 && status < 300; }
    QString failureText() const
    {
        return backendErrorText(body, transportError.isEmpty() ? QStringLiteral("HTTP %1").arg(status)
                                                               : transportError);
    }
    // PostgREST up to v12 says PGRST301 for an expired token, v13 on PGRST303.
    bool tokenExpired() const
    {
        if (status != 401)
            return false;
        const QString code = backendErrorCode(body);
        return code == QLatin1String("PGRST301") || code == QLatin1String("PGRST303");
    }
};

using ResponseHandler = std::function<void(const RestResponse &)>;

QUrl restUrl(const QUrl &backend, const QString &table, const QByteArray &query)
{
    QByteArray encoded =
        backend.toEncoded(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash);
    encoded += "/rest/v1/" + PostgrestQuery::encode(table);
    if (!query.isEmpty())
        encoded += '?' + query;
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

// One request with the current credentials; on an expired-token reply the session is
// refreshed once and the request sent again with the new token.
void sendRest(QPointer<SupabaseClient> client, QPointer<QObject> context, const RestRequest &request,
              ResponseHandler done, bool retried = false)
{
    if (!client || !context)
        return;
    QNetworkRequest networkRequest(restUrl(client->backendUrl(), request.table, request.query));
    networkRequest.setRawHeader("apikey", client->anonKey().toUtf8());
    networkRequest.setRawHeader("Authorization", "Bearer " + client->bearerToken().toUtf8());
    networkRequest.setRawHeader("Accept", "application/json");
    if (!request.body.isEmpty())
        networkRequest.setRawHeader("Content-Type", "application/json");
    if (!request.prefer.isEmpty())
        networkRequest.setRawHeader("Prefer", request.prefer);

    QNetworkReply *reply = sendRequest(*client->network(), networkRequest, request.method, request.body);
    QObject::connect(context.data(), &QObject::destroyed, reply, &QNetworkReply::abort);
    auto tooLarge = std::make_shared<bool>(false);
    if (const std::optional<qint64> limit = request.maxReplyBytes) {
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                         [reply, limit = *limit, tooLarge](qint64 received, qint64 announced) {
                             if ((received > limit || announced > limit) && !*tooLarge) {
                                 *tooLarge = true;
                                 reply->abort();
                             }
                         });
    }
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [client, context, request, done = std::move(done), reply, retried, tooLarge]() mutable {
                         reply->deleteLater();
                         if (!client || !context)
                             return;
                         RestResponse response;
                         response.body = reply->readAll();
                         if (*tooLarge ||
                             (request.maxReplyBytes && response.body.size() > *request.maxReplyBytes)) {
                             RestResponse cut;
                             cut.tooLarge = true;
                             done(cut);
                             return;
                         }
                         response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                         response.contentRange = reply->rawHeader("Content-Range");
                         if (response.status == 0)
                             response.transportError = transportErrorText(*reply);
                         if (!retried && response.tokenExpired()) {
                             client->refreshSession(context, [client, context, request, done,
                                                              response](Result<void> refreshed) mutable {
                                 if (refreshed.ok())
                                     sendRest(client, context, request, std::move(done), true);
                                 else
                                     done(response);
                             });
                             return;
                         }
                         done(response);
                     });
}

template<typename Rows> Result<Rows> parseRows(const QByteArray &body);

template<> Result<JsonRows> parseRows<JsonRows>(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return Result<JsonRows>::failure(
            QStringLiteral("Invalid JSON reply: %1 at offset %2").arg(error.errorString()).arg(error.offset));
    if (!document.isArray())
        return Result<JsonRows>::failure(QStringLiteral("Unexpected reply: not a list of rows"));
    const QJsonArray array = document.array();
    JsonRows rows;
    rows.reserve(array.size());
    for (const QJsonValue &value : array)
        rows.append(value.toObject());
    return Result<JsonRows>::success(std::move(rows));
}

template<> Result<WrittenJsonRows> parseRows<WrittenJsonRows>(const QByteArray &body)
{
    using Json = nlohmann::ordered_json;
    try {
        Json document = Json::parse(body.constBegin(), body.constEnd());
        if (!document.is_array())
            return Result<WrittenJsonRows>::failure(QStringLiteral("Unexpected reply: not a list of rows"));
        WrittenJsonRows rows;
        rows.reserve(qsizetype(document.size()));
        for (Json &row : document)
            rows.append(std::move(row));
        return Result<WrittenJsonRows>::success(std::move(rows));
    } catch (const Json::parse_error &error) {
        return Result<WrittenJsonRows>::failure(QStringLiteral("Invalid JSON reply: %1 at offset %2")
                                                    .arg(QString::fromUtf8(error.what()))
                                                    .arg(error.byte));
    }
}

// The last row of a page as the continuation reads it: only its key and the read's order
// column matter, so a row decoded as written goes through Qt's reader for those alone.
QJsonObject continuationFields(const QJsonObject &row)
{
    return row;
}

QJsonObject continuationFields(const nlohmann::ordered_json &row)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(row.dump())).object();
}

// Pages decoded into rows of one kind, handed on whole.
template<typename Rows> PostgrestClient::PageDecoder rowsDecoder(std::function<bool(Rows)> onPage)
{
    return [onPage = std::move(onPage)](const QByteArray &body,
                                        qint64 maxRows) -> Result<PostgrestClient::DecodedPage> {
        Result<Rows> parsed = parseRows<Rows>(body);
        if (!parsed.ok())
            return Result<PostgrestClient::DecodedPage>::failure(parsed.error());
        Rows rows = std::move(parsed.value());
        PostgrestClient::DecodedPage page;
        page.rows = rows.size();
        if (rows.size() > maxRows)
            rows.resize(maxRows);
        if (!rows.isEmpty())
            page.last = continuationFields(rows.constLast());
        page.handOn = [onPage, rows = std::move(rows)]() mutable { return onPage(std::move(rows)); };
        return Result<PostgrestClient::DecodedPage>::success(std::move(page));
    };
}

// Reads the rows a query selects (or up to its limit) page by page, each page starting after the
// last row of the one before (PostgrestQuery::pageAfter), so that writes during the read neither
// skip nor repeat a row, and so that the server finds each page's start in its index instead of
// walking every earlier row again. The next page is asked for before the one just arrived is
// handed on, so the server works while the caller takes the rows in.
//
// The server may cap replies below the page size, at a size the client cannot know: the cap is
// at least the largest page seen, so a page shorter than that is the last one; so is a page whose
// Content-Range reaches the total the server states; otherwise only an empty page ends the read.
//
// A server that does not move on would keep the read going for ever: a page that ends on the
// row the one before ended on fails the read, and no read takes in more reply text than its
// ceiling, counted over all its pages when the caller keeps them all, else for each page.
class PagedRead : public std::enable_shared_from_this<PagedRead> {
public:
    enum class Keeping { EachPage, AllPages };

    PagedRead(QPointer<SupabaseClient> client, QPointer<QObject> context, PostgrestQuery query,
              qint64 pageSize, qint64 ceiling, Keeping keeping, PostgrestClient::PageDecoder decode,
              std::function<void(Result<void>)> done)
        : m_client(std::move(client))
        , m_context(std::move(context))
        , m_query(std::move(query))
        , m_pageSize(std::max<qint64>(1, pageSize))
        , m_ceiling(std::max<qint64>(0, ceiling))
        , m_keeping(keeping)
        , m_decode(std::move(decode))
        , m_done(std::move(done))
    {
        if (const auto limit = m_query.rowLimit())
            m_wanted = std::max(0, *limit);
    }

    void start()
    {
        if (m_wanted == 0) {
            finish(Result<void>::success());
            return;
        }
        fetch(std::nullopt);
    }

private:
    void fetch(const std::optional<QJsonObject> &last)
    {
        const std::optional<QByteArray> query =
            m_query.pageAfter(last ? &*last : nullptr, std::min(m_pageSize, m_wanted - m_received));
        if (!query) {
            finish(Result<void>::failure(
                QStringLiteral("Cannot page through %1: a row lacks the value to continue after")
                    .arg(m_query.table())));
            return;
        }
        RestRequest request;
        request.method = "GET";
        request.table = m_query.table();
        request.query = *query;
        request.maxReplyBytes = m_keeping == Keeping::AllPages ? m_ceiling - m_taken : m_ceiling;
        sendRest(m_client, m_context, request,
                 [self = shared_from_this()](const RestResponse &response) { self->onPage(response); });
    }

    void onPage(const RestResponse &response)
    {
        if (m_finished)
            return;
        if (response.tooLarge) {
            handOn(Step{{}, false, Result<void>::failure(ceilingText())});
            return;
        }
        m_taken += response.body.size();
        if (!response.ok()) {
            handOn(Step{{}, false, Result<void>::failure(response.failureText())});
            return;
        }
        Result<PostgrestClient::DecodedPage> decoded = m_decode(response.body, m_wanted - m_received);
        if (!decoded.ok()) {
            handOn(Step{{}, false, Result<void>::failure(decoded.error())});
            return;
        }
        PostgrestClient::DecodedPage page = std::move(decoded.value());
        if (page.rows == 0) {
            handOn(Step{{}, false, Result<void>::success()});
            return;
        }
        if (m_lastKey && sameKey(page.last, *m_lastKey)) {
            handOn(Step{{},
                        false,
                        Result<void>::failure(
                            QStringLiteral("Cannot page through %1: a page did not move past the one before")
                                .arg(m_query.table()))});
            return;
        }
        m_lastKey = page.last;
        // A server that states the total of what it answered says so when this page is its end.
        const ContentRange range = ContentRange::parse(response.contentRange);
        const bool endStated = range.last && range.total && *range.last + 1 >= *range.total;
        const bool last = endStated || page.rows < m_largestPage || m_received + page.rows >= m_wanted;
        m_largestPage = std::max(m_largestPage, page.rows);
        m_received = std::min(m_wanted, m_received + page.rows);
        if (!last)
            fetch(page.last);
        handOn(Step{std::move(page.handOn), last, std::nullopt});
    }

    bool sameKey(const QJsonObject &a, const QJsonObject &b) const
    {
        const QStringList keys = m_query.continuationKeys();
        return std::all_of(keys.cbegin(), keys.cend(),
                           [&](const QString &key) { return a.value(key) == b.value(key); });
    }

    QString ceilingText() const
    {
        return QStringLiteral("Cannot read %1: its rows passed %2, the most a read may hold at once")
            .arg(m_query.table(), QLocale::c().formattedDataSize(m_ceiling, 0, QLocale::DataSizeIecFormat));
    }

    // What a reply brings for the caller: a page (the last one, or not), or the end of the read.
    struct Step {
        std::function<bool()> page;
        bool last = false;
        std::optional<Result<void>> end;
    };

    // Steps reach the caller from the event loop, so that the request just made leaves before
    // the caller works on a page, and strictly in the order the replies came: the reply to the
    // next request (an empty page that ends the read, say) may be in before the event loop
    // hands on the page before it.
    void handOn(Step step)
    {
        m_steps.push_back(std::move(step));
        if (m_handingOn || !m_context)
            return;
        m_handingOn = true;
        QTimer::singleShot(0, m_context.data(), [self = shared_from_this()] { self->takeSteps(); });
    }

    void takeSteps()
    {
        m_handingOn = false;
        while (!m_steps.empty() && !m_finished) {
            Step step = std::move(m_steps.front());
            m_steps.pop_front();
            if (step.end) {
                finish(std::move(*step.end));
            } else if (!step.page()) {
                // The caller has what it wanted: a page still under way is dropped on arrival.
                m_finished = true;
            } else if (step.last) {
                finish(Result<void>::success());
            }
        }
    }

    void finish(Result<void> result)
    {
        if (m_finished)
            return;
        m_finished = true;
        if (m_context && m_done)
            m_done(std::move(result));
    }

    QPointer<SupabaseClient> m_client;
    QPointer<QObject> m_context;
    PostgrestQuery m_query;
    qint64 m_pageSize;
    qint64 m_ceiling;
    Keeping m_keeping;
    PostgrestClient::PageDecoder m_decode;
    std::function<void(Result<void>)> m_done;
    qint64 m_wanted = std::numeric_limits<qint64>::max();
    qint64 m_received = 0;
    qint64 m_largestPage = 0;
    qint64 m_taken = 0;                   // reply text taken in so far
    std::optional<QJsonObject> m_lastKey; // the row the last page ended on
    std::deque<Step> m_steps;
    bool m_handingOn = false;
    bool m_finished = false;
};

void write(QPointer<SupabaseClient> client, QObject *context, RestRequest request,
           std::function<void(Result<void>)> done)
{
    sendRest(client, context, request, [done = std::move(done)](const RestResponse &response) {
        done(response.ok() ? Result<void>::success() : Result<void>::failure(response.failureText()));
    });
}

QByteArray idFilter(const QString &id)
{
    return "id=" + PostgrestQuery::encode(QStringLiteral("eq.") + id);
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

PostgrestClient::PostgrestClient(SupabaseClient &client)
    : m_client(&client)
{
}

namespace {

// Every row of a read at once, gathered from its pages.
template<typename Rows>
void selectAll(QPointer<SupabaseClient> client, QObject *context, const PostgrestQuery &query,
               qint64 pageSize, qint64 ceiling, std::function<void(Result<Rows>)> done)
{
    auto rows = std::make_shared<Rows>();
    std::make_shared<PagedRead>(std::move(client), context, query, pageSize, ceiling,
                                PagedRead::Keeping::AllPages, rowsDecoder<Rows>([rows](Rows page) {
                                    rows->append(std::move(page));
                                    return true;
                                }),
                                [rows, done = std::move(done)](Result<void> outcome) {
                                    done(outcome.ok() ? Result<Rows>::success(std::move(*rows))
                                                      : Result<Rows>::failure(outcome.error()));
                                })
        ->start();
}

} // namespace

void PostgrestClient::select(const PostgrestQuery &query, QObject *context,
                             std::function<void(Result<JsonRows>)> done) const
{
    selectAll<JsonRows>(m_client, context, query, m_pageSize, m_readCeiling, std::move(done));
}

void PostgrestClient::selectAsWritten(const PostgrestQuery &query, QObject *context,
                                      std::function<void(Result<WrittenJsonRows>)> done) const
{
    selectAll<WrittenJsonRows>(m_client, context, query, m_pageSize, m_readCeiling, std::move(done));
}

void PostgrestClient::selectPages(const PostgrestQuery &query, QObject *context,
                                  std::function<bool(JsonRows)> onPage,
                                  std::function<void(Result<void>)> done) const
{
    selectDecoded(query, context, rowsDecoder<JsonRows>(std::move(onPage)), std::move(done));
}

void PostgrestClient::selectDecoded(const PostgrestQuery &query, QObject *context, PageDecoder decode,
                                    std::function<void(Result<void>)> done) const
{
    std::make_shared<PagedRead>(m_client, context, query, m_pageSize, m_readCeiling,
                                PagedRead::Keeping::EachPage, std::move(decode), std::move(done))
        ->start();
}

void PostgrestClient::count(const PostgrestQuery &query, QObject *context,
                            std::function<void(Result<qint64>)> done) const
{
    RestRequest request{"HEAD", query.table(), query.pageQuery(std::nullopt, std::nullopt), {}};
    request.prefer = "count=exact";
    sendRest(m_client, context, request, [done = std::move(done)](const RestResponse &response) {
        if (!response.ok()) {
            done(Result<qint64>::failure(response.failureText()));
            return;
        }
        const ContentRange range = ContentRange::parse(response.contentRange);
        if (!range.total) {
            done(Result<qint64>::failure(QStringLiteral("The server did not count the rows")));
            return;
        }
        done(Result<qint64>::success(*range.total));
    });
}

void PostgrestClient::insert(const QString &table, const QJsonObject &row, QObject *context,
                             std::function<void(Result<void>)> done) const
{
    write(m_client, context, {"POST", table, {}, compact(row)}, std::move(done));
}

void PostgrestClient::update(const QString &table, const QString &id, const QJsonObject &changes,
                             QObject *context, std::function<void(Result<void>)> done) const
{
    write(m_client, context, {"PATCH", table, idFilter(id), compact(changes)}, std::move(done));
}

void PostgrestClient::insert(const QString &table, const nlohmann::ordered_json &row, QObject *context,
                             std::function<void(Result<void>)> done) const
{
    write(m_client, context, {"POST", table, {}, QByteArray::fromStdString(row.dump())}, std::move(done));
}

void PostgrestClient::update(const QString &table, const QString &id, const nlohmann::ordered_json &changes,
                             QObject *context, std::function<void(Result<void>)> done) const
{
    write(m_client, context, {"PATCH", table, idFilter(id), QByteArray::fromStdString(changes.dump())},
          std::move(done));
}

void PostgrestClient::remove(const QString &table, const QString &id, QObject *context,
                             std::function<void(Result<void>)> done) const
{
    write(m_client, context, {"DELETE", table, idFilter(id), {}}, std::move(done));
}
