#pragma once

#include "core/http_util.h"
#include "core/velora_server.h"
#include "rest/rest_preferences.h"
#include "rest/rest_query_parser.h"
#include "storage/row_rules.h"
#include "storage/store_error.h"
#include "storage/table_store.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <functional>
#include <memory>
#include <variant>

namespace vserver {

class StatementCache;
struct TableDef;

// /rest/v1/<table>: the market's tables as PostgREST serves them. Reads (GET, HEAD) with
// select, filters, order, limit/offset, Range and counts; inserts and upserts (POST), updates
// (PATCH) and deletes (DELETE) with Prefer return=minimal|representation; with Accept
// application/vnd.pgrst.object+json the one row as an object (406 PGRST116 unless exactly one). Each caller
// reaches the rows its account's role gives it (RowRules); a user token counts only while its account and
// session exist. Reads run on the reader pool, off the server's thread; writes run on the writer
// pool on PostgreSQL and on the server's one writer connection on SQLite, and are committed before
// they are answered, so that a read sent after a write's reply sees the write.
class RestModule : public ServerModule {
public:
    explicit RestModule(ServerContext &ctx);
    ~RestModule() override;

    void registerRoutes(QHttpServer &http) override;

private:
    // A GET or HEAD past its checks: what to read, and what its reply needs besides the rows.
    struct PlannedRead {
        QString table;
        TableQuery query;
        qint64 first = 0;
        bool countTotal = false;
        bool countAsked = false;
        bool nothingVisible = false;
        bool head = false;
        bool single = false; // the one row as an object
    };
    // A POST, PATCH or DELETE past the checks that need the server's thread: the rest of it (its
    // body, its rules, the write and the reply) runs on a writer connection.
    struct PlannedWrite {
        std::function<QHttpServerResponse(TableStore &)> run;
    };
    // The reply, or the read or write to run for it.
    using Outcome = std::variant<QHttpServerResponse, PlannedRead, PlannedWrite>;

    // Who the request acts as, or the refusal of its key or token.
    std::variant<Access, QHttpServerResponse> authorize(const QHttpServerRequest &request);
    Outcome handle(const QString &table, const QHttpServerRequest &request);
    // /rest/v1/rpc/<function>, as PostgREST answers for a function its schema does not hold.
    QHttpServerResponse callFunction(const QString &function, const QHttpServerRequest &request);
    Outcome read(const TableDef &table, const RestQuery &rest, const RestPreferences &prefs,
                 const Access &access, const QHttpServerRequest &request);
    // Runs the read on a reader and answers once it is done.
    void runRead(PlannedRead read, QHttpServerResponder &&responder);
    static QHttpServerResponse readResponse(const PlannedRead &read, StoreResult<TableStore::Page> &&page);
    // Runs the write on a writer (on the server's connection where there is no writer pool) and
    // answers once it is done.
    void runWrite(PlannedWrite write, QHttpServerResponder &&responder);
    // The writes, on any thread: they use the module's configuration and nothing else of it.
    QHttpServerResponse insert(TableStore &tables, const TableDef &table, const RestQuery &rest,
                               const RestPreferences &prefs, const Access &access,
                               const QByteArray &body) const;
    QHttpServerResponse update(TableStore &tables, const TableDef &table, const RestQuery &rest,
                               const RestPreferences &prefs, const Access &access,
                               const QByteArray &body) const;
    QHttpServerResponse remove(TableStore &tables, const TableDef &table, const RestQuery &rest,
                               const RestPreferences &prefs, const Access &access) const;

    // Refuses an update or delete that would reach more rows than one write may.
    std::optional<StoreError> checkReach(TableStore &tables, const QString &table,
                                         const TableQuery &where) const;

    ServerContext &m_ctx;
};

} // namespace vserver
