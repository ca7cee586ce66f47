/*
 * Answers table and function requests under /rest/v1 in the manner of PostgREST. A table request
 * goes through handle(), which authorizes the caller, parses the query, the preferences and the
 * shape of the body, and yields a finished response, a PlannedRead or a PlannedWrite. runRead()
 * and runWrite() give the plans to pools whose jobs work on a connection of their own, and the
 * reply goes out when the job is done. insert(), update() and remove() check keys, row rules and
 * select before they write. Calls to functions end in an error.
 */
#include "rest/rest_module.h"

#include "auth/bearer_authenticator.h"
#include "core/deferred_reply.h"
#include "core/jwt.h"
#include "core/strict_json.h"
#include "storage/reader_pool.h"
#include "storage/table_store.h"

#include <QDateTime>
#include <QHttpServer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace vserver {

namespace {

const QByteArray kJson = QByteArrayLiteral("application/json; charset=utf-8");

QHttpServerResponse errorResponse(const StoreError &error)
{
    return jsonResponse(error.toJson(), error.httpStatus);
}

// An empty contentRange means that no such header is sent.
QHttpServerResponse bodyResponse(QByteArray body, int statusCode, const QByteArray &contentRange)
{
    QHttpServerResponse response(kJson, std::move(body), status(statusCode));
    if (!contentRange.isEmpty())
        response.addHeader(QByteArrayLiteral("Content-Range"), contentRange);
    return response;
}

QHttpServerResponse noContent(const QByteArray &contentRange)
{
    QHttpServerResponse response(status(204));
    if (!contentRange.isEmpty())
        response.addHeader(QByteArrayLiteral("Content-Range"), contentRange);
    return response;
}

// A JWT the server cannot accept: 401 with the reason in the body and in WWW-Authenticate.
QHttpServerResponse jwtError(const QString &code, const QString &message)
{
    QHttpServerResponse response = jsonResponse(StoreError::make(401, code, message).toJson(), 401);
    QByteArray description = message.toUtf8();
    // The message stands inside a quoted string in the header, so a quote in it is escaped;
    // unescaped, it would end error_description early.
    description.replace('"', "\\\"");
    response.addHeader(QByteArrayLiteral("WWW-Authenticate"),
                       QByteArrayLiteral("Bearer error=\"invalid_token\", error_description=\"") +
                           description + '"');
    return response;
}

// Finds the words for a token that identifyCaller() has already turned down. It only explains:
// nothing here can let the token through.
QString malformedJwtMessage(const QString &token, const QByteArray &secret)
{
    // Parts are counted by their dots: "a.b" has one dot and so 2 parts, and an empty token still
    // counts as 1.
    const int parts = int(token.count(QLatin1Char('.'))) + 1;
    if (parts != 3)
        return QStringLiteral("Expected 3 parts in JWT; got %1").arg(parts);
    // The token is verified again just to learn which error it has. A bad signature gets its own
    // text, and the other errors share the general one.
    const jwt::Verified verified = jwt::verify(token, secret, QDateTime::currentSecsSinceEpoch());
    if (verified.error == jwt::VerifyError::BadSignature)
        return QStringLiteral("No suitable key or wrong key type");
    return QStringLiteral("JWT cryptographic operation failed");
}

// The default text serves for bodies that do not parse or have the wrong shape; insert() passes
// its own when the keys of the rows differ.
StoreError invalidJson(const QString &message = QStringLiteral("Empty or invalid json"))
{
    return StoreError::make(400, QStringLiteral("PGRST102"), message);
}

// "*" stands for every column in table order; only "*" (or no select) means the whole row.
std::optional<StoreError> expandSelect(const TableDef &table, const QList<SelectItem> &items,
                                       QList<SelectItem> *out)
{
    // all_of is true for an empty list, so a missing select takes this way too. `out` is then left
    // untouched, and an empty selection is what stands for the whole row.
    const bool onlyStar = std::all_of(items.begin(), items.end(),
                                      [](const SelectItem &i) { return i.column == QLatin1String("*"); });
    if (onlyStar)
        return std::nullopt;
    for (const SelectItem &item : items) {
        // A star among other names is spelled out in place: for a table of id and name, "name,*"
        // becomes name, id, name. Nothing is merged.
        if (item.column == QLatin1String("*")) {
            for (const ColumnDef &c : table.columns)
                out->append(SelectItem{c.name, {}});
        } else if (table.columnIndex(item.column) < 0) {
            return StoreError::make(
                400, QStringLiteral("42703"),
                QStringLiteral("column %1.%2 does not exist").arg(table.name, item.column));
        } else {
            out->append(item);
        }
    }
    return std::nullopt;
}

// Refuses the first key that is no column of the table. Callers run it before the store sees the
// row, so an unknown name is answered as a client error.
std::optional<StoreError> checkWriteKeys(const TableDef &table, const QJsonObject &row)
{
    for (auto it = row.begin(); it != row.end(); ++it) {
        if (table.columnIndex(it.key()) < 0) {
            return StoreError::make(
                400, QStringLiteral("PGRST204"),
                QStringLiteral("Could not find the '%1' column of '%2' in the schema cache")
                    .arg(it.key(), table.name));
        }
    }
    return std::nullopt;
}

// Hosted projects run their database with the safe-update rule: an UPDATE or DELETE without a
// WHERE clause is refused instead of reaching every row.
std::optional<StoreError> requireFilter(const RestQuery &rest, const char *statement)
{
    // This looks at the client's own query, before update() or remove() append the filter of the
    // row rules. A scope added by the server therefore never counts as the WHERE clause, and
    // neither does a limit.
    if (!rest.query.filters.isEmpty())
        return std::nullopt;
    return StoreError::make(400, QStringLiteral("21000"),
                            QStringLiteral("%1 requires a WHERE clause").arg(QLatin1String(statement)));
}

// One write may take or reach at most `bound` rows: PostgREST's answer to a write that affects
// more rows than allowed.
StoreError tooManyRows(qint64 rows, qint64 bound)
{
    // `rows` is what the request would have taken or reached, and `bound` is the cap told in the
    // hint, so that a client knows how to split its work.
    StoreError e = StoreError::make(400, QStringLiteral("PGRST124"),
                                    QStringLiteral("Query result exceeds max-affected preference constraint"),
                                    QStringLiteral("The query affects %1 rows").arg(rows));
    e.hint = QStringLiteral("One request writes at most %1 rows: send them in several.").arg(bound);
    return e;
}

// .single() asked for one object and the request reached another number of rows.
QHttpServerResponse singularError(qsizetype rows)
{
    return errorResponse(StoreError::make(406, QStringLiteral("PGRST116"),
                                          QStringLiteral("Cannot coerce the result to a single JSON object"),
                                          QStringLiteral("The result contains %1 rows").arg(rows)));
}

// The one row of a JSON array of one row, as the object it holds.
QByteArray onlyElement(const QByteArray &array)
{
    // Cuts off the two brackets without parsing: [{"id":1}] is 10 bytes long, and the 8 from index
    // 1 are {"id":1}. It holds only for an array of exactly one row with no space around it, so
    // callers check the row count first.
    return array.mid(1, array.size() - 2);
}

const QByteArray kSingleObject = QByteArrayLiteral("application/vnd.pgrst.object+json; charset=utf-8");

// The rows a write hands back: the array, or its one row when one object was asked for (the
// write has made sure that there is exactly one).
QHttpServerResponse rowsResponse(const QByteArray &array, const RestPreferences &prefs, int statusCode,
                                 const QByteArray &contentRange)
{
    // The status and Content-Range are the same in both forms; only the body and its content type
    // change.
    if (!prefs.singleObject)
        return bodyResponse(array, statusCode, contentRange);
    QHttpServerResponse response(kSingleObject, onlyElement(array), status(statusCode));
    response.addHeader(QByteArrayLiteral("Content-Range"), contentRange);
    return response;
}

// Runs an update or delete; when one object was asked for, in a transaction that is rolled back
// unless exactly one row was reached, so that a refused write leaves every row as it was.
template<typename Rows, typename Write, typename Count>
std::variant<Rows, QHttpServerResponse> singleWrite(TableStore &tables, const RestPreferences &prefs,
                                                    Write write, Count count)
{
    // Without the wish for a single object the number of rows does not matter, so the write runs
    // without a transaction opened here.
    if (!prefs.singleObject) {
        StoreResult<Rows> result = write();
        if (!result.ok())
            return errorResponse(result.error());
        return std::move(result.value());
    }
    // Stays empty if the transaction fails before the callback runs, which sets that case apart
    // from a write that ran and failed.
    std::optional<StoreResult<Rows>> result;
    QString failure;
    const bool committed = tables.transaction(
        [&] {
            // The callback's value decides between commit and rollback: a failed write, or one
            // that reached 0 or 2 rows, returns false and is undone.
            result = write();
            return result->ok() && count(result->value()) == 1;
        },
        &failure);
    // The order of these checks matters. `committed` is false for every kind of failure, so the
    // more exact reasons are looked at first: the write never ran, the write failed, the count was
    // wrong. What then remains is a commit that failed.
    if (!result)
        return errorResponse(StoreError::database(failure, {}));
    if (!result->ok())
        return errorResponse(result->error());
    if (count(result->value()) != 1)
        return singularError(count(result->value()));
    if (!committed)
        return errorResponse(StoreError::database(failure, {}));
    return std::move(result->value());
}

// Serves the 405 message of callFunction(), which lets GET, HEAD and POST pass before it asks. Any
// method without a case of its own reads as "GET".
const char *methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    default:
        return "GET";
    }
}

// Names a read of a function takes from its query string are its arguments, except these.
bool isReservedRpcParameter(const QString &name)
{
    // Built once, on the first call. Names are compared exactly, with case, so "Select" would
    // count as an argument.
    static const QStringList reserved{
        QStringLiteral("select"),  QStringLiteral("order"),       QStringLiteral("limit"),
        QStringLiteral("offset"),  QStringLiteral("and"),         QStringLiteral("or"),
        QStringLiteral("columns"), QStringLiteral("on_conflict"), QStringLiteral("apikey")};
    return reserved.contains(name);
}

// a + b for non-negative numbers, held at the largest qint64 instead of wrapping.
qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    // The builtin returns true when the sum does not fit. INT64_MAX + 1 thus gives INT64_MAX,
    // where a plain signed addition would be undefined behaviour.
    return __builtin_add_overflow(a, b, &sum) ? INT64_MAX : sum;
}

QByteArray writeRange(qsizetype rows, bool count)
{
    const QByteArray total = count ? QByteArray::number(rows) : QByteArrayLiteral("*");
    if (rows == 0)
        return "*/" + total;
    return "0-" + QByteArray::number(rows - 1) + '/' + total;
}

} // namespace

RestModule::RestModule(ServerContext &ctx)
    : m_ctx(ctx)
{
}

RestModule::~RestModule() = default;

// The handlers capture `this`, so the module has to outlive the routes it registers.
void RestModule::registerRoutes(QHttpServer &http)
{
    using Method = QHttpServerRequest::Method;
    // With the responder in hand: a read is answered later, from the reader pool. (A QFuture
    // reply of QHttpServer 6.4 would write to the connection even after the client had left.)
    http.route(
        QStringLiteral("/rest/v1/<arg>"),
        Method::Get | Method::Head | Method::Post | Method::Patch | Method::Delete,
        [this](const QString &table, const QHttpServerRequest &request, QHttpServerResponder &&responder) {
            // The outcome is told apart by its type. The responder is moved into exactly one of
            // the three branches, so each request is answered through one path.
            Outcome outcome = handle(table, request);
            if (auto *read = std::get_if<PlannedRead>(&outcome))
                runRead(std::move(*read), std::move(responder));
            else if (auto *write = std::get_if<PlannedWrite>(&outcome))
                runWrite(std::move(*write), std::move(responder));
            else
                std::get<QHttpServerResponse>(outcome).write(std::move(responder));
        });
    // The market's database offers no functions: every call names one that is not there.
    http.route(QStringLiteral("/rest/v1/rpc/<arg>"),
               Method::Get | Method::Head | Method::Post | Method::Put | Method::Patch | Method::Delete,
               [this](const QString &function, const QHttpServerRequest &request) {
                   return callFunction(function, request);
               });
}

// Yields either the caller's access or the finished refusal; every route asks it before anything
// else. The checks run from the gateway's key and body bound, over the token's own faults, to the
// account behind it.
std::variant<Access, QHttpServerResponse> RestModule::authorize(const QHttpServerRequest &request)
{
    if (auto refusal = gatewayCheck(request, m_ctx.keys, m_ctx.config.maxBodyBytes))
        return std::move(*refusal);
    const Caller caller = identifyCaller(request, m_ctx.keys);
    // Failures are looked at before the role, so a caller who sent a bad token gets a 401 and is
    // not quietly served as anon.
    if (caller.failure == Caller::Failure::Expired)
        return jwtError(QStringLiteral("PGRST303"), QStringLiteral("JWT expired"));
    if (caller.failure == Caller::Failure::Malformed)
        return jwtError(QStringLiteral("PGRST301"),
                        malformedJwtMessage(bearerToken(request), m_ctx.keys.jwtSecret));
    // The service role returns before the account check below, which is made for authenticated
    // callers only.
    if (caller.role == Caller::Role::Service)
        return Access::serviceRole();
    if (caller.role != Caller::Role::Authenticated)
        return Access::anon();
    // A signed token is not enough: its account and session must still exist, so that a
    // signed-out, switched-off or deleted account loses its access at once.
    const BearerAuthenticator::Check check = BearerAuthenticator(m_ctx).checkClaims(caller.claims);
    if (!check.ok())
        return jwtError(QStringLiteral("PGRST303"), check.message);
    return check.access();
}

// Checks a call as far as PostgREST would and then reports that the function is missing, with the
// names of the arguments that were sent. Access, method and body errors come first, so those keep
// their own status.
QHttpServerResponse RestModule::callFunction(const QString &function, const QHttpServerRequest &request)
{
    auto access = authorize(request);
    if (auto *refusal = std::get_if<QHttpServerResponse>(&access))
        return std::move(*refusal);
    const auto method = request.method();
    const bool post = method == QHttpServerRequest::Method::Post;
    if (!post && method != QHttpServerRequest::Method::Get && method != QHttpServerRequest::Method::Head) {
        return errorResponse(StoreError::make(
            405, QStringLiteral("PGRST101"),
            QStringLiteral("Cannot use the %1 method on RPC").arg(QLatin1String(methodName(method)))));
    }

    // The arguments the call names: a POST's body keys, a read's query parameters.
    QStringList arguments;
    if (post) {
        // An empty or blank body is a call without arguments and no JSON error.
        if (!request.body().trimmed().isEmpty()) {
            const auto body = parseStrictJson(request.body());
            if (!body)
                return errorResponse(invalidJson());
            arguments = body->object().keys();
        }
    } else {
        // A parameter that is repeated is named once: "a=1&a=2&b=3" gives a and b. Only the names
        // are used, not the values.
        for (const auto &item : queryItems(request, true)) {
            if (!isReservedRpcParameter(item.first) && !arguments.contains(item.first))
                arguments.append(item.first);
        }
        // Sorted, so that the message does not depend on the order in the query string.
        arguments.sort();
    }
    const QString name = QStringLiteral("public.") + function;
    const QString list = arguments.join(QStringLiteral(", "));
    const QString message =
        arguments.isEmpty()
            ? QStringLiteral("Could not find the function %1 without parameters in the schema cache")
                  .arg(name)
            : QStringLiteral("Could not find the function %1(%2) in the schema cache").arg(name, list);
    // For arguments a and b this reads " with parameters a, b", for a alone " with parameter a".
    // The leading space belongs to it, as the text is put right behind the function's name.
    QString searched = arguments.isEmpty()
                           ? QStringLiteral(" without parameters")
                           : QStringLiteral(" with parameter%1 %2")
                                 .arg(arguments.size() > 1 ? QStringLiteral("s") : QString(), list);
    if (post)
        searched += QStringLiteral(" or with a single unnamed json/jsonb parameter");
    return errorResponse(StoreError::make(
        404, QStringLiteral("PGRST202"), message,
        QStringLiteral("Searched for the function %1%2, but no matches were found in the schema cache.")
            .arg(name, searched)));
}

// Does the part of a table request that needs no row: every refusal found here is returned as a
// finished response, before a job is queued. The writes are only packed into closures, which run
// later.
RestModule::Outcome RestModule::handle(const QString &tableName, const QHttpServerRequest &request)
{
    auto authorized = authorize(request);
    if (auto *refusal = std::get_if<QHttpServerResponse>(&authorized))
        return std::move(*refusal);
    // A reference into `authorized`, good only until this method returns. The closures below
    // therefore capture a copy of the access.
    const Access &access = std::get<Access>(authorized);

    // As PostgREST: the query string and body are read before the table is looked up.
    auto parsed = RestQueryParser::parse(queryItems(request, true));
    if (!parsed.ok())
        return errorResponse(parsed.error());
    RestPreferences prefs = RestPreferences::parse(header(request, "prefer"));
    // Set after the Prefer header is parsed, as the wish for a single object comes from the Accept
    // header and parse() has just built prefs anew.
    prefs.singleObject = RequestedMedia::parse(header(request, "accept")).singleObject;

    const auto method = request.method();
    // DELETE is left out because its body is not read.
    const bool isWrite =
        method == QHttpServerRequest::Method::Post || method == QHttpServerRequest::Method::Patch;
    if (isWrite) {
        // A scalar such as 5 or "x" is valid JSON but no row, so it is refused like broken JSON.
        // An array still passes for PATCH at this point; update() turns it down.
        const auto shape = strictJsonShape(request.body());
        if (!shape || shape->top == JsonShape::Top::Scalar)
            return errorResponse(invalidJson());
        // Rows past the bound of one write are refused on the body's shape: none of it is built.
        if (method == QHttpServerRequest::Method::Post && shape->elements > m_ctx.config.maxWriteRows)
            return errorResponse(tooManyRows(shape->elements, m_ctx.config.maxWriteRows));
    }

    const auto found = TableStore(m_ctx).table(tableName);
    if (!found.ok())
        return errorResponse(found.error());
    // The definition belongs to neither this method nor the closures: they carry its address, so
    // it must stay alive and in place until a queued write has run.
    const TableDef &table = *found.value();

    switch (method) {
    case QHttpServerRequest::Method::Get:
    case QHttpServerRequest::Method::Head:
        return read(table, parsed.value(), prefs, access, request);
    case QHttpServerRequest::Method::Post:
        // Query, preferences, access and body are captured by value, because the request is gone
        // by the time the job runs. `this` is captured as well, so the module must outlive its
        // queued writes.
        return PlannedWrite{[this, def = &table, rest = parsed.value(), prefs, access,
                             body = request.body()](TableStore &tables) {
            return insert(tables, *def, rest, prefs, access, body);
        }};
    case QHttpServerRequest::Method::Patch:
        return PlannedWrite{[this, def = &table, rest = parsed.value(), prefs, access,
                             body = request.body()](TableStore &tables) {
            return update(tables, *def, rest, prefs, access, body);
        }};
    case QHttpServerRequest::Method::Delete:
        return PlannedWrite{[this, def = &table, rest = parsed.value(), prefs, access](TableStore &tables) {
            return remove(tables, *def, rest, prefs, access);
        }};
    default:
        // The route takes no other method for a table; this answers any that is added there
        // without a case here.
        return emptyResponse(405);
    }
}

// Turns the parsed query into a plan without reading a row. The plan holds copies, so it can go to
// another thread after the request has ended.
RestModule::Outcome RestModule::read(const TableDef &table, const RestQuery &rest,
                                     const RestPreferences &prefs, const Access &access,
                                     const QHttpServerRequest &request)
{
    TableQuery query = rest.query;
    // Cleared before it is filled again: if expandSelect() finds only stars it appends nothing,
    // and the empty list means the whole row.
    query.select.clear();
    if (auto e = expandSelect(table, rest.query.select, &query.select))
        return errorResponse(*e);

    // The rows asked for: limit/offset, narrowed by a Range header, then cut to the row cap.
    // Ends are exclusive and every sum saturates: the numbers come from the client.
    qint64 first = query.offset;
    // With offset=10 and limit=20 the rows are 10 up to, but not including, 30. Without a limit
    // the end is open until the cap below closes it.
    qint64 end = query.limit ? saturatingAdd(first, *query.limit) : INT64_MAX;
    const RequestedRange range = RequestedRange::parse(header(request, "range"));
    if (range.given) {
        // Only a range whose two ends are given can be upside down, as in 9-5; an open one such as
        // 5- has no last row to compare.
        if (range.last && *range.last < range.first) {
            StoreError e = StoreError::make(416, QStringLiteral("PGRST103"),
                                            QStringLiteral("Requested range not satisfiable"));
            e.details = QStringLiteral(
                "The lower boundary must be lower than or equal to the upper boundary in the Range header.");
            return errorResponse(e);
        }
        // The range can only narrow the query. For the rows 10 to 30 above, Range 15-24 gives
        // first 15 and end 25, as its last row is inclusive and one is added.
        first = std::max(first, range.first);
        if (range.last)
            end = std::min(end, saturatingAdd(*range.last, 1));
    }
    // The cap counts from the final first row, so it must come after the range is applied. With
    // maxRows 5 the example ends at 20 and the limit becomes 5.
    end = std::min(end, saturatingAdd(first, m_ctx.config.maxRows));
    query.offset = first;
    // The end can lie before the start, for example with limit=5 and Range 10-20: first is 10 and
    // end 5. The limit is then 0 instead of a negative number.
    query.limit = std::max<qint64>(0, end - first);

    bool nothingVisible = false;
    // The scope is added to the client's own filters and replaces none of them.
    if (auto scope = RowRules::readScope(table.name, access, &nothingVisible))
        query.filters.append(*scope);
    if (nothingVisible)
        query.limit = 0; // checked like any read, but no row is visible
    PlannedRead planned;
    planned.table = table.name;
    planned.query = std::move(query);
    planned.first = first;
    // No count is run for a caller who may see nothing; readResponse() fills in 0 if one was asked
    // for. countAsked keeps that wish apart from the count that is really made.
    planned.countTotal = prefs.count && !nothingVisible;
    planned.countAsked = prefs.count;
    planned.nothingVisible = nothingVisible;
    planned.head = request.method() == QHttpServerRequest::Method::Head;
    planned.single = prefs.singleObject;
    return planned;
}

void RestModule::runRead(PlannedRead read, QHttpServerResponder &&responder)
{
    // Shared, because both `then` and the branch for a failed submit need it, and `then` has been
    // moved away by that time.
    auto reply = std::make_shared<DeferredReply>(std::move(responder));
    auto planned = std::make_shared<const PlannedRead>(std::move(read));
    // Passes the result between the two steps: `work` fills it on the reader's thread, and `then`
    // takes it afterwards. It is empty as long as no job has run.
    auto page = std::make_shared<std::optional<StoreResult<TableStore::Page>>>();
    // Captured by reference, so the context must outlive every job that is queued.
    ServerContext &ctx = m_ctx;
    // On a reader's thread: the store on its connection, nothing of this module's own. The reply
    // is held by `then` alone, which runs and goes on this thread, as its socket's objects must.
    auto work = [&ctx, planned, page](ReaderPool::Reader &reader) {
        *page = TableStore(ctx, reader.db).selectJson(planned->table, planned->query, planned->countTotal);
    };
    auto then = [reply, planned, page] {
        // If the work never ran there is no page, and reading the empty optional would be
        // undefined behaviour.
        if (page->has_value())
            reply->send(readResponse(*planned, std::move(**page)));
    };
    if (!m_ctx.readers->submit(std::move(work), std::move(then), reply->gone())) {
        // As PostgREST answers when no connection of its pool comes free in time.
        reply->send(errorResponse(
            StoreError::make(504, QStringLiteral("PGRST003"),
                             QStringLiteral("Timed out acquiring connection from connection pool."))));
    }
}

// Runs a planned write on a writer's connection, or right here if the server has no pool of
// writers. The closure does not know which: it works on the store it is handed.
void RestModule::runWrite(PlannedWrite write, QHttpServerResponder &&responder)
{
    if (!m_ctx.writers) {
        // Without writers the write blocks this thread until it is done, and the response goes out
        // before the method returns.
        TableStore tables(m_ctx);
        write.run(tables).write(std::move(responder));
        return;
    }
    auto reply = std::make_shared<DeferredReply>(std::move(responder));
    auto response = std::make_shared<std::optional<QHttpServerResponse>>();
    ServerContext &ctx = m_ctx;
    // The closure is moved into the job, so write.run must not be used again below. The job builds
    // its own store on the writer's connection and gives that to the closure.
    auto work = [&ctx, run = std::move(write.run), response](ReaderPool::Reader &writer) {
        TableStore tables(ctx, writer.db);
        response->emplace(run(tables));
    };
    auto then = [reply, response] {
        if (response->has_value())
            reply->send(std::move(**response));
    };
    // A write goes ahead whether or not its client stays for the reply.
    if (!m_ctx.writers->submit(std::move(work), std::move(then), std::make_shared<std::atomic_bool>(false))) {
        reply->send(errorResponse(
            StoreError::make(504, QStringLiteral("PGRST003"),
                             QStringLiteral("Timed out acquiring connection from connection pool."))));
    }
}

// Builds the answer from the plan and the page alone, with no access to the database, so it can
// run after the reader has finished. Errors of the store come first, then a range past the end,
// then the single object.
QHttpServerResponse RestModule::readResponse(const PlannedRead &read, StoreResult<TableStore::Page> &&page)
{
    if (!page.ok())
        return errorResponse(page.error());
    // The count was skipped for this caller, so the total is set by hand. The checks below then
    // treat the table as an empty one.
    if (read.nothingVisible && read.countAsked)
        page.value().total = 0;

    const qint64 first = read.first;
    const TableStore::Page &p = page.value();
    // Both ends are inclusive: 5 rows from 10 on give "10-14". Without rows there is no last
    // index, and a star takes the place of the pair.
    const QByteArray rangePart =
        p.rows > 0 ? QByteArray::number(first) + '-' + QByteArray::number(first + p.rows - 1)
                   : QByteArrayLiteral("*");
    const QByteArray totalPart = p.total ? QByteArray::number(*p.total) : QByteArrayLiteral("*");
    int statusCode = 200;
    if (p.total) {
        // An offset equal to the total is still allowed. With 5 rows, offset 5 gives an empty
        // page, while offset 6 gives 416.
        if (first > *p.total) {
            StoreError e = StoreError::make(416, QStringLiteral("PGRST103"),
                                            QStringLiteral("Requested range not satisfiable"));
            e.details = QStringLiteral("An offset of %1 was requested, but there are only %2 rows.")
                            .arg(first)
                            .arg(*p.total);
            QHttpServerResponse response = errorResponse(e);
            response.addHeader(QByteArrayLiteral("Content-Range"), "*/" + totalPart);
            return response;
        }
        // Partial content can only be told when a total is known. Rows 10-14 of 20 answer 206, all
        // 5 of 5 answer 200, and a read without a count stays at 200.
        if (p.rows < *p.total)
            statusCode = 206;
    }
    if (read.single) {
        // This looks at the rows of the page and not at the total, so limit=1 can make a read
        // single even if more rows match.
        if (p.rows != 1)
            return singularError(p.rows);
        QHttpServerResponse response(kSingleObject, read.head ? QByteArray() : onlyElement(p.json),
                                     status(statusCode));
        response.addHeader(QByteArrayLiteral("Content-Range"), rangePart + '/' + totalPart);
        return response;
    }
    // A HEAD request has run the same query, so its status and range are those of the GET; only
    // the body is left out.
    return bodyResponse(read.head ? QByteArray() : p.json, statusCode, rangePart + '/' + totalPart);
}

// Stores one object or an array of them. All checks of the whole batch come before the store is
// called, so one bad row keeps the others from being written too.
QHttpServerResponse RestModule::insert(TableStore &tables, const TableDef &table, const RestQuery &rest,
                                       const RestPreferences &prefs, const Access &access,
                                       const QByteArray &body) const
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return errorResponse(invalidJson());
    QList<QJsonObject> rows;
    if (doc.isObject()) {
        // One object is treated as a batch of one row, and everything below works on the list.
        rows.append(doc.object());
    } else {
        const QJsonArray array = doc.array();
        for (const QJsonValue &v : array) {
            // An element that is no object, as the 5 in [{"a":1},5], refuses the whole body.
            if (!v.isObject())
                return errorResponse(invalidJson());
            rows.append(v.toObject());
        }
    }

    if (rest.columns) {
        // columns= names what to insert: other keys are ignored, missing ones are null (or the
        // column's default with Prefer: missing=default).
        for (const QString &column : *rest.columns) {
            // The column is wrapped in an object of one key, so that an unknown name in columns=
            // gets the same error as an unknown key in a row.
            if (auto e = checkWriteKeys(table, QJsonObject{{column, QJsonValue()}}))
                return errorResponse(*e);
        }
        // With columns=a,b the row {"a":1,"c":2} becomes {"a":1,"b":null}, or {"a":1} with
        // missing=default. The row is replaced in the list, so the rules and the store see the
        // picked keys only.
        for (QJsonObject &row : rows) {
            QJsonObject picked;
            for (const QString &column : *rest.columns) {
                if (row.contains(column))
                    picked.insert(column, row.value(column));
                else if (!prefs.missingDefault)
                    picked.insert(column, QJsonValue());
            }
            row = picked;
        }
    } else {
        // Every row must have the keys of the first; their order in the body does not matter, as
        // keys() is sorted. For an empty array the loop does not run, so first() is never called
        // on an empty list.
        for (const QJsonObject &row : rows) {
            if (row.keys() != rows.first().keys())
                return errorResponse(invalidJson(QStringLiteral("All object keys must match")));
            if (auto e = checkWriteKeys(table, row))
                return errorResponse(*e);
        }
    }
    // The rules are told about an upsert, since it may meet rows that are already stored. They are
    // asked after the columns were picked, so they judge the rows that will be written.
    const bool upsert = prefs.resolution != RestPreferences::Resolution::None;
    if (auto e = RowRules::checkInsert(table.name, access, rows, upsert))
        return errorResponse(*e);
    // A bad select has to be found here, while nothing is stored: after the insert, the client
    // would get an error for a write that took place.
    QList<SelectItem> select;
    if (auto e = expandSelect(table, rest.query.select, &select))
        return errorResponse(*e);
    // The primary key's name is the only conflict target that is taken. The check holds for a
    // plain insert as well, if on_conflict was sent.
    if (!rest.onConflict.isEmpty() && rest.onConflict != table.pk().name) {
        return errorResponse(StoreError::make(
            400, QStringLiteral("42P10"),
            QStringLiteral(
                "there is no unique or exclusion constraint matching the ON CONFLICT specification")));
    }

    // One object asked for: a body of another number of rows is refused before anything is written.
    if (prefs.singleObject && rows.size() != 1)
        return singularError(rows.size());

    // The actor goes to the same store object that does the write, and before it.
    tables.setActor(access.userId);
    const auto stored =
        prefs.resolution == RestPreferences::Resolution::None
            ? tables.insert(table.name, rows)
            : tables.upsert(table.name, rows,
                            prefs.resolution == RestPreferences::Resolution::IgnoreDuplicates);
    if (!stored.ok())
        return errorResponse(stored.error());
    const StoredRows &inserted = stored.value();
    // A duplicate left alone (ignore-duplicates) wrote nothing: there is no row to answer.
    if (prefs.singleObject && inserted.size() != 1)
        return singularError(inserted.size());
    const QByteArray contentRange =
        "*/" + (prefs.count ? QByteArray::number(inserted.size()) : QByteArrayLiteral("*"));
    if (prefs.returning == RestPreferences::Return::Representation)
        return rowsResponse(inserted.jsonArray(select), prefs, 201, contentRange);
    QHttpServerResponse response(status(201));
    response.addHeader(QByteArrayLiteral("Content-Range"), contentRange);
    // Location can name one row only, so a batch goes without it, as does an upsert that stored
    // nothing.
    if (prefs.returning == RestPreferences::Return::HeadersOnly && inserted.size() == 1) {
        const QJsonValue key = inserted.primaryKey(0).value(table.pk().name);
        // A key is either text or a whole number here. For table items with key id and value 7 the
        // header reads "/items?id=eq.7".
        const QString value = key.isString() ? key.toString() : QString::number(key.toInteger());
        response.addHeader(QByteArrayLiteral("Location"),
                           QStringLiteral("/%1?%2=eq.%3").arg(table.name, table.pk().name, value).toUtf8());
    }
    return response;
}

// Counts how many rows an update or delete would reach and refuses it above maxWriteRows. It must
// get the final filters, with the scope of the row rules in them, as rows outside the scope are
// not reached.
std::optional<StoreError> RestModule::checkReach(TableStore &tables, const QString &table,
                                                 const TableQuery &where) const
{
    const auto matching = tables.count(table, where.filters, where.anyOf);
    if (!matching.ok())
        return matching.error();
    // The count knows nothing of offset and limit, so they are applied by hand. Of 12 matches,
    // offset 5 leaves 7, and limit 3 then leaves 3; offset 20 would give -8, which is held at 0.
    qint64 reached = std::max<qint64>(0, matching.value() - where.offset);
    if (where.limit)
        reached = std::min(reached, std::max<qint64>(0, *where.limit));
    // Exactly maxWriteRows rows are still allowed.
    if (reached > m_ctx.config.maxWriteRows)
        return tooManyRows(reached, m_ctx.config.maxWriteRows);
    return std::nullopt;
}

// Applies one patch to all rows that the client's filters and the row rules have in common. Body,
// keys, filter, rules and select are checked in turn, then the reach, and only then is a row
// changed.
QHttpServerResponse RestModule::update(TableStore &tables, const TableDef &table, const RestQuery &rest,
                                       const RestPreferences &prefs, const Access &access,
                                       const QByteArray &body) const
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    // Here an array is refused, although the check of the shape in handle() lets it pass: a patch
    // is one object for every row it reaches.
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return errorResponse(invalidJson());
    const QJsonObject patch = doc.object();
    if (auto e = checkWriteKeys(table, patch))
        return errorResponse(*e);
    if (auto e = requireFilter(rest, "UPDATE"))
        return errorResponse(*e);
    std::optional<StoreError> refused;
    // The rules see the patch too, so what they allow may depend on the columns it sets. They
    // answer in two ways: `refused` ends the request, while a scope merely narrows it, and no
    // scope means no further filter.
    const std::optional<RowFilter> scope = RowRules::updateScope(table.name, access, patch, &refused);
    if (refused)
        return errorResponse(*refused);
    QList<SelectItem> select;
    if (auto e = expandSelect(table, rest.query.select, &select))
        return errorResponse(*e);

    // A copy, as `rest` is const. The select is taken out because it shapes the answer and plays
    // no part in finding rows; the expanded list above is used for that.
    TableQuery where = rest.query;
    where.select.clear();
    if (scope)
        where.filters.append(*scope);
    tables.setActor(access.userId);
    // Runs after the scope was added, and before the first row is changed.
    if (auto e = checkReach(tables, table.name, where))
        return errorResponse(*e);
    // The number of rows in `after` decides whether a single object can be returned; any other
    // number than 1 rolls the update back.
    auto result = singleWrite<TableStore::Update>(
        tables, prefs, [&] { return tables.update(table.name, where, patch); },
        [](const TableStore::Update &u) { return u.after.size(); });
    if (auto *refusal = std::get_if<QHttpServerResponse>(&result))
        return std::move(*refusal);
    // A reference into `result`, which must stay alive until the response is built.
    const StoredRows &after = std::get<TableStore::Update>(result).after;
    const QByteArray contentRange = writeRange(after.size(), prefs.count);
    if (prefs.returning == RestPreferences::Return::Representation)
        return rowsResponse(after.jsonArray(select), prefs, 200, contentRange);
    return noContent(contentRange);
}

// Works like update(), without a body: filter, rules and select are checked, then the reach, then
// the rows are deleted. The deleted rows are kept in the result so that they can be returned.
QHttpServerResponse RestModule::remove(TableStore &tables, const TableDef &table, const RestQuery &rest,
                                       const RestPreferences &prefs, const Access &access) const
{
    // Asked of the client's query first, so a DELETE without a filter is refused even where the
    // rules would have narrowed it.
    if (auto e = requireFilter(rest, "DELETE"))
        return errorResponse(*e);
    std::optional<StoreError> refused;
    const std::optional<RowFilter> scope = RowRules::deleteScope(table.name, access, &refused);
    if (refused)
        return errorResponse(*refused);
    // Checked although the rows are about to go: an unknown column found after the delete would
    // come too late to stop it.
    QList<SelectItem> select;
    if (auto e = expandSelect(table, rest.query.select, &select))
        return errorResponse(*e);
    TableQuery where = rest.query;
    where.select.clear();
    // Appended to the client's filters, so a row has to pass both to be deleted.
    if (scope)
        where.filters.append(*scope);
    if (auto e = checkReach(tables, table.name, where))
        return errorResponse(*e);
    // For a single object the delete happens inside the transaction of singleWrite(), so a filter
    // that matches 2 rows deletes neither.
    auto result = singleWrite<StoredRows>(
        tables, prefs, [&] { return tables.remove(table.name, where); },
        [](const StoredRows &rows) { return rows.size(); });
    if (auto *refusal = std::get_if<QHttpServerResponse>(&result))
        return std::move(*refusal);
    const StoredRows &deleted = std::get<StoredRows>(result);
    const QByteArray contentRange =
        "*/" + (prefs.count ? QByteArray::number(deleted.size()) : QByteArrayLiteral("*"));
    if (prefs.returning == RestPreferences::Return::Representation)
        return rowsResponse(deleted.jsonArray(select), prefs, 200, contentRange);
    return noContent(contentRange);
}

} // namespace vserver
