/*
 * Builds the server around one ServerContext and takes it down again. start() goes from keys and
 * database through the modules' schemas and the connection pools to the routes and, last, the
 * listening port; a failing step returns false and leaves what was built so far to the destructor.
 * shutDown() drains and closes the connections from a timer, so it returns at once and needs a
 * running event loop. The context, with its database, lives until the server object is destroyed.
 */
#include "core/velora_server.h"

#include "auth/auth_admin_module.h"
#include "auth/auth_module.h"
#include "auth/live_sessions.h"
#include "bot/bot_api_module.h"
#include "core/account_change_relay.h"
#include "core/data_folder_lock.h"
#include "core/deferred_reply.h"
#include "core/guarded_tcp_server.h"
#include "core/health_module.h"
#include "core/http_util.h"
#include "functions/admin_functions_module.h"
#include "realtime/realtime_module.h"
#include "rest/rest_module.h"
#include "seed/seed_module.h"
#include "simulate/simulation_module.h"
#include "storage/reader_pool.h"
#include "storage/storage_module.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHttpServer>
#include <QTcpSocket>
#include <QTimer>

namespace vserver {

// changes is declared before sessions, so the bus exists when LiveSessions is given it and is
// destroyed after it.
ServerContext::ServerContext()
    : sessions(std::make_unique<LiveSessions>(changes))
{
}

// Defined here because the header only forward-declares LiveSessions and ReaderPool, and
// unique_ptr needs the complete types to delete them.
ServerContext::~ServerContext() = default;

VeloraServer::VeloraServer(ServerConfig config, QObject *parent)
    : QObject(parent)
    , m_context(std::make_unique<ServerContext>())
    , m_http(std::make_unique<QHttpServer>())
{
    m_context->config = std::move(config);
}

VeloraServer::~VeloraServer()
{
    // Reads and writes still running finish or stop first: what follows them calls into the
    // modules.
    m_context->writers.reset();
    m_context->readers.reset();
    // Modules hold references into the context; they go first.
    m_accountRelay.reset();
    m_modules.clear();
    // m_context and then m_folderLock follow by member order, so the database is closed before the
    // folder is given up.
    m_http.reset();
}

QString VeloraServer::baseUrl() const
{
    // Names the loopback address whatever config.host says. The port is the one really bound, 0
    // until start() has succeeded.
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

// error must not be null: a failed listen writes its message through it.
bool VeloraServer::start(QString *error)
{
    ServerContext &ctx = *m_context;
    if (!ServerKeys::load(ctx.config.dataDir, ctx.config.jwtSecret, &ctx.keys, error) ||
        (!ctx.config.databaseUrl.isEmpty() && !Database::isPostgresUrl(ctx.config.databaseUrl, error))) {
        m_configurationFailed = true;
        return false;
    }
    // An empty databaseUrl selects the SQLite file in dataDir, and only then is the folder locked.
    if (ctx.config.databaseUrl.isEmpty()) {
        m_folderLock = DataFolderLock::acquire(ctx.config.dataDir, error);
        if (!m_folderLock)
            return false;
    }
    const QString sqlitePath = QDir(ctx.config.dataDir).filePath(QStringLiteral("velora.sqlite3"));
    ctx.db = Database::open(sqlitePath, ctx.config.databaseUrl, error);
    if (!ctx.db)
        return false;

    // Areas register here, in the order their schemas depend on each other.
    // (auth, rest, realtime, functions, bot, seed, simulate)
    m_modules.push_back(std::make_unique<HealthModule>(ctx));
    m_modules.push_back(std::make_unique<StorageModule>());
    m_modules.push_back(std::make_unique<RestModule>(ctx));
    m_modules.push_back(std::make_unique<AuthModule>(ctx));
    m_modules.push_back(std::make_unique<AuthAdminModule>(ctx));
    m_modules.push_back(std::make_unique<AdminFunctionsModule>(ctx));
    m_modules.push_back(std::make_unique<BotApiModule>(ctx));
    m_modules.push_back(std::make_unique<RealtimeModule>(ctx));
    // Last: the demo data needs every table.
    m_modules.push_back(std::make_unique<SeedModule>());
    // After the demo data, which it keeps moving.
    m_modules.push_back(std::make_unique<SimulationModule>(ctx));

    for (auto &module : m_modules) {
        if (!module->createSchema(ctx, error))
            return false;
    }
    // Other servers may share the database: account changes go to them and come from them.
    if (ctx.db->isPostgres()) {
        m_accountRelay = std::make_unique<AccountChangeRelay>(ctx);
        if (!m_accountRelay->start(error))
            return false;
    }
    // Opened once the schema (and any demo data) is in place.
    ctx.readers =
        std::make_unique<ReaderPool>(ctx.config.readers > 0 ? ctx.config.readers : ReaderPool::defaultSize());
    if (!ctx.readers->start(sqlitePath, ctx.config.databaseUrl, error))
        return false;
    if (ctx.db->isPostgres()) {
        // As many writers as readers. On SQLite ctx.writers stays null.
        ctx.writers = std::make_unique<ReaderPool>(ctx.readers->size());
        if (!ctx.writers->start(sqlitePath, ctx.config.databaseUrl, error))
            return false;
    }
    // Schemas and routes take separate passes, so that the pools are running before a handler can
    // ask for a connection.
    for (auto &module : m_modules)
        module->registerRoutes(*m_http);

    m_http->setMissingHandler([](const QHttpServerRequest &, QHttpServerResponder &&responder) {
        responder.write(QJsonDocument(QJsonObject{{QStringLiteral("message"),
                                                   QStringLiteral("no Route matched with those values")}}),
                        QHttpServerResponder::StatusCode::NotFound);
    });

    ConnectionLimits limits;
    limits.maxBodyBytes = ctx.config.maxBodyBytes;
    limits.idleSeconds = ctx.config.httpIdleSeconds;
    limits.headSeconds = ctx.config.httpHeadSeconds;
    auto tcp = std::make_unique<GuardedTcpServer>(limits);
    if (!tcp->listen(ctx.config.host, ctx.config.port)) {
        *error =
            QStringLiteral("cannot listen on %1:%2").arg(ctx.config.host.toString()).arg(ctx.config.port);
        return false;
    }
    // With config.port 0 the system picks a free port, so the number is read back from the socket
    // rather than taken from the configuration.
    m_port = tcp->serverPort();
    m_http->bind(tcp.release()); // the HTTP server owns it from here
    return true;
}

// Works in two phases, looking every 10 ms: while closingSince is -1 it waits for replies, then it
// disconnects the sockets and waits for them to close. With drainMs 5000 and the last reply out at
// 300 ms, closingSince becomes 300 and done runs at about 1300 ms at the latest, sooner if every
// socket has closed.
void VeloraServer::shutDown(int drainMs, std::function<void()> done)
{
    const QList<QTcpServer *> listeners = m_http->servers();
    for (QTcpServer *listener : listeners)
        listener->close();
    // The sockets are looked up anew at each tick, as one may have been deleted since the last; no
    // socket pointer is kept between ticks.
    const auto connections = [listeners] {
        QList<QTcpSocket *> sockets;
        for (QTcpServer *listener : listeners)
            sockets += listener->findChildren<QTcpSocket *>();
        return sockets;
    };
    // Closing gets a moment of its own once the requests are answered, or once drainMs is up.
    constexpr int closeMs = 1000;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    // A child of the server: if the server is destroyed first, polling ends and done is not
    // called.
    auto *poll = new QTimer(this);
    poll->setInterval(10);
    qint64 closingSince = -1;
    connect(poll, &QTimer::timeout, this, [=, done = std::move(done)]() mutable {
        const QList<QTcpSocket *> sockets = connections();
        if (closingSince < 0) {
            const bool writing = std::any_of(sockets.cbegin(), sockets.cend(), [](const QTcpSocket *socket) {
                return socket->bytesToWrite() > 0;
            });
            // Both conditions are needed: a deferred reply not yet made has no bytes waiting, and
            // a finished one may still have some to send.
            if (clock->elapsed() < drainMs && (DeferredReply::outstanding() > 0 || writing))
                return;
            closingSince = clock->elapsed();
            // disconnectFromHost() first sends what is still buffered, so a socket may stay open
            // for some ticks after this.
            for (QTcpSocket *socket : sockets)
                socket->disconnectFromHost();
        }
        const bool open = std::any_of(sockets.cbegin(), sockets.cend(), [](const QTcpSocket *socket) {
            return socket->state() != QAbstractSocket::UnconnectedState;
        });
        if (open && clock->elapsed() - closingSince < closeMs)
            return;
        poll->stop();
        // Not a plain delete, since the timer is still emitting the timeout that runs this lambda.
        poll->deleteLater();
        done();
    });
    poll->start();
}

} // namespace vserver
