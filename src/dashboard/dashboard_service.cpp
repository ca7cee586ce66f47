#include "dashboard/dashboard_service.h"

#include "app/my_app.h"
#include "app/supabase_service.h"
#include "backend/postgrest_client.h"
#include "backend/postgrest_query.h"
#include "common/iso_date_time.h"
#include "dashboard/dashboard_calculator.h"
#include "dashboard/order_page_decoder.h"

#include <QQmlEngine>
#include <memory>
#include <utility>

DashboardService::DashboardService(QObject *parent)
    : DashboardService(SupabaseService::client(), parent)
{
}

DashboardService::DashboardService(SupabaseClient *client, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_now(&IsoDateTime::nowMicros)
{
}

DashboardService *DashboardService::create(QQmlEngine *, QJSEngine *)
{
    DashboardService *service = MyApp::instance()->service<DashboardService>();
    QJSEngine::setObjectOwnership(service, QJSEngine::CppOwnership);
    return service;
}

void DashboardService::loadDashboard(int days, std::function<void(Result<void>)> done)
{
    const quint64 ticket = m_loads.next();
    m_isLoading = true;
    m_error.reset();
    emit changed();

    // Both reads ask from the same instant; the text is made anew for each, as it is sent.
    const qint64 start = DashboardCalculator::periodStart(m_now(), days);
    // No order and no limit: the rows come in key order, page after page through the server's
    // row cap, so that no figure stops at the first thousand orders. Each page is counted as it
    // arrives and let go, so a period of any size costs the memory of one page.
    const PostgrestQuery orders =
        PostgrestQuery(ordersTable).gte(QStringLiteral("created_at"), IsoDateTime::localText(start));
    auto finished = std::make_shared<std::function<void(Result<void>)>>(std::move(done));
    auto tally = std::make_shared<DashboardTally>();

    PostgrestClient(*m_client).selectDecoded(
        orders, this,
        OrderPageDecoder::forRead(orders.continuationKeys(),
                                  [this, ticket, tally, finished](const QList<OrderFacts> &page) {
                                      // A newer load has begun: the rest of this period is not worth reading.
                                      if (!m_loads.isLatest(ticket)) {
                                          superseded(*finished);
                                          return false;
                                      }
                                      tally->add(page);
                                      return true;
                                  }),
        [this, ticket, start, tally, finished](Result<void> read) {
            if (!m_loads.isLatest(ticket)) {
                superseded(*finished);
                return;
            }
            if (!read.ok()) {
                fail(read.error(), *finished);
                return;
            }
            Result<DashboardStats> figures = tally->stats();
            if (!figures.ok()) {
                fail(figures.error(), *finished);
                return;
            }
            checkQueries(ticket, start, tally, std::move(figures.value()), finished);
        });
}

void DashboardService::checkQueries(quint64 ticket, qint64 start, std::shared_ptr<const DashboardTally> tally,
                                    DashboardStats figures,
                                    std::shared_ptr<std::function<void(Result<void>)>> finished)
{
    // Only whether the bot's side answers matters here: its rows are let go as they come.
    const PostgrestQuery queries =
        PostgrestQuery(queriesTable).gte(QStringLiteral("created_at"), IsoDateTime::localText(start));
    PostgrestClient(*m_client).selectPages(
        queries, this,
        [this, ticket, finished](const JsonRows &) {
            if (m_loads.isLatest(ticket))
                return true;
            superseded(*finished);
            return false;
        },
        [this, ticket, tally, figures, finished](Result<void> asked) {
            if (!m_loads.isLatest(ticket)) {
                superseded(*finished);
                return;
            }
            if (!asked.ok()) {
                fail(asked.error(), *finished);
                return;
            }
            m_stats = figures;
            Result<QList<OrderTrend>> trend = tally->trend();
            if (!trend.ok()) {
                fail(trend.error(), *finished);
                return;
            }
            m_trends = std::move(trend.value());
            m_isLoading = false;
            emit changed();
            if (*finished)
                (*finished)(Result<void>::success());
        });
}

void DashboardService::superseded(const std::function<void(Result<void>)> &done)
{
    if (done)
        done(Result<void>::failure(exceptionText(QStringLiteral("superseded by a newer load"))));
}

void DashboardService::fail(const QString &text, const std::function<void(Result<void>)> &done)
{
    m_error = text;
    m_isLoading = false;
    emit changed();
    if (done)
        done(Result<void>::failure(text));
}
