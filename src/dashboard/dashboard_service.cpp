#include "dashboard/dashboard_service.h"

#include "app/my_app.h"
#include "app/supabase_service.h"
#include "backend/postgrest_client.h"
#include "backend/postgrest_query.h"
#include "common/iso_date_time.h"
#include "dashboard/dashboard_calculator.h"

#include <QQmlEngine>
#include <memory>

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
    // No order and no limit: the rows are taken as they come, and the read pages through the
    // server's row cap by itself, so that no figure stops at the first thousand orders.
    const PostgrestQuery orders =
        PostgrestQuery(ordersTable).gte(QStringLiteral("created_at"), IsoDateTime::localText(start));

    PostgrestClient tables(*m_client);
    tables.select(orders, this, [this, ticket, start, done = std::move(done)](Result<JsonRows> read) mutable {
        if (!m_loads.isLatest(ticket)) {
            superseded(done);
            return;
        }
        if (!read.ok()) {
            fail(read.error(), done);
            return;
        }
        auto rows = std::make_shared<const JsonRows>(std::move(read.value()));
        Result<DashboardStats> figures = DashboardCalculator::computeStats(*rows);
        if (!figures.ok()) {
            fail(figures.error(), done);
            return;
        }

        const PostgrestQuery queries =
            PostgrestQuery(queriesTable).gte(QStringLiteral("created_at"), IsoDateTime::localText(start));
        PostgrestClient(*m_client).select(queries, this,
                                          [this, ticket, rows, figures = std::move(figures.value()),
                                           done = std::move(done)](Result<JsonRows> asked) {
                                              if (!m_loads.isLatest(ticket)) {
                                                  superseded(done);
                                                  return;
                                              }
                                              if (!asked.ok()) {
                                                  fail(asked.error(), done);
                                                  return;
                                              }
                                              m_stats = figures;
                                              Result<QList<OrderTrend>> trend =
                                                  DashboardCalculator::buildTrend(*rows);
                                              if (!trend.ok()) {
                                                  fail(trend.error(), done);
                                                  return;
                                              }
                                              m_trends = std::move(trend.value());
                                              m_isLoading = false;
                                              emit changed();
                                              if (done)
                                                  done(Result<void>::success());
                                          });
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
