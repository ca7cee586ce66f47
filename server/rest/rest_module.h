#pragma once

#include "core/http_util.h"
#include "core/velora_server.h"
#include "rest/rest_preferences.h"
#include "rest/rest_query_parser.h"
#include "storage/row_rules.h"
#include "storage/store_error.h"

#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <memory>

namespace vserver {

class StatementCache;
class TableStore;
struct TableDef;

// /rest/v1/<table>: the market's tables as PostgREST serves them. Reads (GET, HEAD) with
// select, filters, order, limit/offset, Range and counts; inserts and upserts (POST), updates
// (PATCH) and deletes (DELETE) with Prefer return=minimal|representation. Each caller reaches the
// rows its account's role gives it (RowRules); a user token counts only while its account and
// session exist.
class RestModule : public ServerModule {
public:
    explicit RestModule(ServerContext &ctx);
    ~RestModule() override;

    void registerRoutes(QHttpServer &http) override;

    QHttpServerResponse handle(const QString &table, const QHttpServerRequest &request);

private:
    QHttpServerResponse read(const TableDef &table, const RestQuery &rest, const RestPreferences &prefs,
                             const Access &access, const QHttpServerRequest &request);
    QHttpServerResponse insert(const TableDef &table, const RestQuery &rest, const RestPreferences &prefs,
                               const Access &access, const QByteArray &body);
    QHttpServerResponse update(const TableDef &table, const RestQuery &rest, const RestPreferences &prefs,
                               const Access &access, const QByteArray &body);
    QHttpServerResponse remove(const TableDef &table, const RestQuery &rest, const RestPreferences &prefs,
                               const Access &access);

    TableStore store();

    ServerContext &m_ctx;
    std::unique_ptr<StatementCache> m_cache;
};

} // namespace vserver
