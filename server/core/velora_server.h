#pragma once

#include "core/change_bus.h"
#include "core/database.h"
#include "core/server_config.h"
#include "core/server_keys.h"

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

class QHttpServer;

namespace vserver {

class AccountChangeRelay;
class DataFolderLock;
class LiveSessions;
class ReaderPool;

// What every area of the server shares: its configuration, the database, the keys and
// the change bus. Owned by VeloraServer.
struct ServerContext {
    ServerConfig config;
    ServerKeys keys;
    std::unique_ptr<Database> db; // the one writer, and every read but the tables' own
    // The tables' reads (REST GET and HEAD), on connections of their own beside the writer.
    std::unique_ptr<ReaderPool> readers;
    // On PostgreSQL, the tables' writes (REST POST, PATCH and DELETE) too, each on a connection
    // and thread of its own, so that their round trips hold up no other request; PostgreSQL
    // orders concurrent writers itself. SQLite takes one writer at a time: there they run on `db`.
    std::unique_ptr<ReaderPool> writers;
    ChangeBus changes;
    // The sessions lately found live, kept current by the account changes on the bus: a user
    // token is checked against the database once, not at every request.
    std::unique_ptr<LiveSessions> sessions;
    // On PostgreSQL the realtime area may install triggers so that every change, also one
    // made by another program, reaches the bus from the database itself. Writers then leave
    // publishing to it, so that no change is published twice.
    bool changesFromDatabase = false;
    // A database that a hosted project's migrations set up writes the order history itself,
    // from triggers: the server then writes no line of its own, so that none is written twice.
    bool historyFromDatabase = false;

    ServerContext();
    ~ServerContext();
};

// One area of the server (auth, rest, realtime, …): it adds its tables to the schema and its
// routes to the HTTP server.
class ServerModule {
public:
    virtual ~ServerModule() = default;
    // Creates the area's tables when missing; runs once at start.
    virtual bool createSchema(ServerContext &, QString * /*error*/) { return true; }
    virtual void registerRoutes(QHttpServer &http) = 0;
};

// The whole velora-server: usable in-process (tests, benchmarks) and by main.cpp.
class VeloraServer : public QObject {
    Q_OBJECT
public:
    explicit VeloraServer(ServerConfig config, QObject *parent = nullptr);
    ~VeloraServer() override;

    // Opens the database, makes keys and schema, seeds when asked, and starts listening.
    bool start(QString *error);
    // Stops taking connections, lets the requests under way finish and their replies go out
    // (for drainMs at most), closes the connections, then calls done. The database closes when
    // the server is destroyed.
    void shutDown(int drainMs, std::function<void()> done);

    // Whether start() failed on a configuration that cannot be used (the keys, the database's
    // address) rather than on the start-up itself (the database or the port did not open).
    bool failedOnConfiguration() const { return m_configurationFailed; }

    quint16 port() const { return m_port; }
    QString baseUrl() const;
    ServerContext &context() { return *m_context; }
    const QString &anonKey() const { return m_context->keys.anonKey; }

private:
    std::unique_ptr<DataFolderLock> m_folderLock; // SQLite only; released last
    std::unique_ptr<ServerContext> m_context;
    std::unique_ptr<QHttpServer> m_http;
    std::vector<std::unique_ptr<ServerModule>> m_modules;
    std::unique_ptr<AccountChangeRelay> m_accountRelay; // PostgreSQL only
    quint16 m_port = 0;
    bool m_configurationFailed = false;
};

} // namespace vserver
