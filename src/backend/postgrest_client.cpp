#include "backend/postgrest_client.h"

#include "backend/backend_error.h"
#include "backend/content_range.h"
#include "backend/supabase_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

namespace {

struct RestRequest {
    QByteArray method;
    QString table;
    QByteArray query;
    QByteArray body;
    bool countExact = false;
};

struct RestResponse {
    int status = 0;
    QByteArray body;
    QByteArray contentRange;
    QString transportError;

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
    if (request.countExact)
        networkRequest.setRawHeader("Prefer", "count=exact");

    QNetworkReply *reply =
        request.body.isEmpty()
            ? client->network()->sendCustomRequest(networkRequest, request.method)
            : client->network()->sendCustomRequest(networkRequest, request.method, request.body);
    QObject::connect(context.data(), &QObject::destroyed, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [client, context, request, done = std::move(done), reply, retried]() mutable {
                         reply->deleteLater();
                         if (!client || !context)
                             return;
                         RestResponse response;
                         response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                         response.body = reply->readAll();
                         response.contentRange = reply->rawHeader("Content-Range");
                         if (response.status == 0)
                             response.transportError = reply->errorString();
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

// Reads every row a query selects (or up to its limit), page by page. The first page of a read
// that may need several asks for the total; with it the remaining pages go out several at a
// time and are put together in order. Without it, pages are read one after another until one comes back
// empty: a page shorter than asked says nothing, since the server may cap replies below the page size.
template<typename Rows> class PagedRead : public std::enable_shared_from_this<PagedRead<Rows>> {
public:
    PagedRead(QPointer<SupabaseClient> client, QPointer<QObject> context, PostgrestQuery query,
              qint64 pageSize, int parallel, std::function<void(Result<Rows>)> done)
        : m_client(std::move(client))
        , m_context(std::move(context))
        , m_query(std::move(query))
        , m_pageSize(std::max<qint64>(1, pageSize))
        , m_parallel(std::max(1, parallel))
        , m_done(std::move(done))
    {
        if (const auto limit = m_query.rowLimit())
            m_wanted = std::max(0, *limit);
    }

    void start()
    {
        if (m_wanted == 0) {
            finish(Result<Rows>::success({}));
            return;
        }
        // Counting costs the database a pass over every matching row: only a read that may
        // span several pages asks for the total.
        fetch(
            0, std::min(m_pageSize, m_wanted), m_wanted > m_pageSize,
            [self = this->shared_from_this()](const RestResponse &response) { self->onFirstPage(response); });
    }

private:
    struct Page {
        qint64 offset = 0;
        qint64 limit = 0;
        Rows rows;
        bool arrived = false;
    };

    void fetch(qint64 offset, qint64 limit, bool countExact, ResponseHandler handler)
    {
        RestRequest request;
        request.method = "GET";
        request.table = m_query.table();
        request.query = m_query.pageQuery(offset, limit);
        request.countExact = countExact;
        sendRest(m_client, m_context, request, std::move(handler));
    }

    void onFirstPage(const RestResponse &response)
    {
        Result<Rows> page = pageRows(response);
        if (!page.ok()) {
            finish(std::move(page));
            return;
        }
        m_rows = std::move(page.value());
        const qint64 received = m_rows.size();
        if (received == 0 || received >= m_wanted) {
            finishWithRows();
            return;
        }
        const std::optional<qint64> total = ContentRange::parse(response.contentRange).total;
        if (!total) {
            fetchSequential();
            return;
        }
        // Fewer rows than asked while more exist: that is the server's cap.
        const qint64 step = received;
        const qint64 target = std::min(*total, m_wanted);
        for (qint64 offset = received; offset < target; offset += step)
            m_pages.push_back({offset, std::min(step, target - offset), {}, false});
        if (m_pages.empty()) {
            finishWithRows();
            return;
        }
        for (int i = 0; i < m_parallel && m_nextPage < m_pages.size(); ++i)
            fetchNextParallel();
    }

    void fetchNextParallel()
    {
        const std::size_t index = m_nextPage++;
        fetch(m_pages[index].offset, m_pages[index].limit, false,
              [self = this->shared_from_this(), index](const RestResponse &response) {
                  self->onParallelPage(index, response);
              });
    }

    void onParallelPage(std::size_t index, const RestResponse &response)
    {
        if (m_finished)
            return;
        Result<Rows> page = pageRows(response);
        if (!page.ok()) {
            finish(std::move(page));
            return;
        }
        m_pages[index].rows = std::move(page.value());
        m_pages[index].arrived = true;
        ++m_arrived;
        if (m_nextPage < m_pages.size()) {
            fetchNextParallel();
            return;
        }
        if (m_arrived < m_pages.size())
            return;
        qsizetype size = m_rows.size();
        for (const Page &p : m_pages)
            size += p.rows.size();
        m_rows.reserve(size);
        for (Page &p : m_pages)
            m_rows.append(std::move(p.rows));
        finishWithRows();
    }

    void fetchSequential()
    {
        const qint64 offset = m_rows.size();
        fetch(offset, std::min(m_pageSize, m_wanted - offset), false,
              [self = this->shared_from_this()](const RestResponse &response) {
                  self->onSequentialPage(response);
              });
    }

    void onSequentialPage(const RestResponse &response)
    {
        Result<Rows> page = pageRows(response);
        if (!page.ok()) {
            finish(std::move(page));
            return;
        }
        if (page.value().isEmpty()) {
            finishWithRows();
            return;
        }
        m_rows.append(std::move(page.value()));
        if (m_rows.size() >= m_wanted) {
            finishWithRows();
            return;
        }
        fetchSequential();
    }

    static Result<Rows> pageRows(const RestResponse &response)
    {
        if (!response.ok())
            return Result<Rows>::failure(response.failureText());
        return parseRows<Rows>(response.body);
    }

    void finishWithRows()
    {
        if (m_rows.size() > m_wanted)
            m_rows.resize(m_wanted);
        finish(Result<Rows>::success(std::move(m_rows)));
    }

    void finish(Result<Rows> result)
    {
        if (m_finished)
            return;
        m_finished = true;
        if (m_context)
            m_done(std::move(result));
    }

    QPointer<SupabaseClient> m_client;
    QPointer<QObject> m_context;
    PostgrestQuery m_query;
    qint64 m_pageSize;
    int m_parallel;
    qint64 m_wanted = std::numeric_limits<qint64>::max();
    std::function<void(Result<Rows>)> m_done;

    Rows m_rows;
    std::vector<Page> m_pages;
    std::size_t m_nextPage = 0;
    std::size_t m_arrived = 0;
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

void PostgrestClient::select(const PostgrestQuery &query, QObject *context,
                             std::function<void(Result<JsonRows>)> done) const
{
    std::make_shared<PagedRead<JsonRows>>(m_client, context, query, m_pageSize, m_parallelPages,
                                          std::move(done))
        ->start();
}

void PostgrestClient::selectAsWritten(const PostgrestQuery &query, QObject *context,
                                      std::function<void(Result<WrittenJsonRows>)> done) const
{
    std::make_shared<PagedRead<WrittenJsonRows>>(m_client, context, query, m_pageSize, m_parallelPages,
                                                 std::move(done))
        ->start();
}

void PostgrestClient::insert(const QString &table, const QJsonObject &row, QObject *context,
                             std::function<void(Result<void>)> done) const
{
    write(m_client, context, {"POST", table, {}, compact(row), false}, std::move(done));
}

void PostgrestClient::update(const QString &table, const QString &id, const QJsonObject &changes,
                             QObject *context, std::function<void(Result<void>)> done) const
{
    write(m_client, context, {"PATCH", table, idFilter(id), compact(changes), false}, std::move(done));
}

void PostgrestClient::insert(const QString &table, const nlohmann::ordered_json &row, QObject *context,
                             std::function<void(Result<void>)> done) const
{
    write(m_client, context, {"POST", table, {}, QByteArray::fromStdString(row.dump()), false},
          std::move(done));
}

void PostgrestClient::update(const QString &table, const QString &id, const nlohmann::ordered_json &changes,
                             QObject *context, std::function<void(Result<void>)> done) const
{
    write(m_client, context, {"PATCH", table, idFilter(id), QByteArray::fromStdString(changes.dump()), false},
          std::move(done));
}

void PostgrestClient::remove(const QString &table, const QString &id, QObject *context,
                             std::function<void(Result<void>)> done) const
{
    write(m_client, context, {"DELETE", table, idFilter(id), {}, false}, std::move(done));
}
