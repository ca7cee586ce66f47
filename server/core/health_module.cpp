/*
 * Registers two health routes. One runs SELECT 1 on a pool reader and turns the result into 200 or
 * 503; the other returns a fixed description with the application version and touches no database.
 * A probe can reach its reply in three ways, by the query's result, by a submit that is turned
 * down or by the time limit, and all three go through the same DeferredReply.
 */
#include "core/health_module.h"

#include "core/deferred_reply.h"
#include "core/http_util.h"
#include "storage/reader_pool.h"

#include <QCoreApplication>
#include <QHttpServer>
#include <QTimer>

namespace vserver {

namespace {

QHttpServerResponse healthResponse(bool databaseAnswers)
{
    const QString state = databaseAnswers ? QStringLiteral("ok") : QStringLiteral("unavailable");
    return jsonResponse(QJsonObject{{QStringLiteral("status"), state}, {QStringLiteral("database"), state}},
                        databaseAnswers ? 200 : 503);
}

} // namespace

HealthModule::HealthModule(ServerContext &ctx)
    : m_ctx(ctx)
{
}

void HealthModule::registerRoutes(QHttpServer &http)
{
    http.route(QStringLiteral("/health"), QHttpServerRequest::Method::Get,
               [this](const QHttpServerRequest &, QHttpServerResponder &&responder) {
                   probeDatabase(std::move(responder));
               });
    http.route(QStringLiteral("/auth/v1/health"), QHttpServerRequest::Method::Get, [] {
        return jsonResponse(
            QJsonObject{{QStringLiteral("version"), QCoreApplication::applicationVersion()},
                        {QStringLiteral("name"), QStringLiteral("GoTrue")},
                        {QStringLiteral("description"),
                         QStringLiteral("GoTrue is a user registration and authentication API")}},
            200);
    });
}

void HealthModule::probeDatabase(QHttpServerResponder &&responder)
{
    // On a reader, as the tables' reads are: a database that hangs holds up no other request.
    auto reply = std::make_shared<DeferredReply>(std::move(responder));
    // Shared by the job and its follow-up, so it lives as long as either needs it. It starts
    // false, so only a query that succeeded can lead to 200.
    auto answered = std::make_shared<std::atomic_bool>(false);
    auto work = [answered](ReaderPool::Reader &reader) {
        answered->store(reader.db.exec(QStringLiteral("SELECT 1")).ok);
    };
    auto then = [reply, answered] { reply->send(healthResponse(answered->load())); };
    // A job the pool does not take is answered 503 at once, and no timer is started for it.
    if (!m_ctx.readers->submit(std::move(work), std::move(then), reply->gone())) {
        reply->send(healthResponse(false));
        return;
    }
    // The reply is sent once: whichever of the probe and the time limit comes first.
    QTimer::singleShot(kProbeTimeoutMs, [weak = std::weak_ptr<DeferredReply>(reply)] {
        // The timer holds the reply weakly and so does not keep it alive: once no one else owns
        // it, lock() gives null and the time-out does nothing.
        if (const auto pending = weak.lock())
            pending->send(healthResponse(false));
    });
}

} // namespace vserver
