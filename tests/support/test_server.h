#pragma once

// An in-process velora-server on a free loopback port, on SQLite or on a fresh PostgreSQL
// database, chosen by VELORA_TEST_BACKEND (sqlite | postgres) and VELORA_TEST_POSTGRES_URL.

#include "core/velora_server.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QUuid>
#include <memory>

class TestServer {
public:
    static bool usePostgres() { return qgetenv("VELORA_TEST_BACKEND") == "postgres"; }

    // Starts a server; tweak the configuration (max rows, expiry, seed…) before it starts.
    template<typename Tweak = void (*)(vserver::ServerConfig &)>
    bool start(Tweak tweak = [](vserver::ServerConfig &) {})
    {
        vserver::ServerConfig config;
        config.port = 0;
        config.dataDir = m_dir.path();
        if (usePostgres()) {
            if (!createDatabase())
                return false;
            config.databaseUrl = m_databaseUrl;
        }
        tweak(config);
        return launch(config);
    }

    // Starts a second server on the data `first` runs on: its database on PostgreSQL (with a data
    // folder of its own, as on another machine), its data folder on SQLite.
    template<typename Tweak = void (*)(vserver::ServerConfig &)>
    bool startBeside(
        const TestServer &first, Tweak tweak = [](vserver::ServerConfig &) {})
    {
        vserver::ServerConfig config;
        config.port = 0;
        config.dataDir = usePostgres() ? m_dir.path() : first.dataDir();
        config.databaseUrl = first.databaseUrl();
        tweak(config);
        return launch(config);
    }

    // Why the last start failed.
    QString error() const { return m_error; }

    // Stops the server (if it runs) and starts a new one on the same data (SQLite file or
    // database).
    bool restart(quint16 port = 0)
    {
        // Copied before the reset below destroys the server that holds it; after stop() the saved
        // copy serves instead.
        vserver::ServerConfig config = m_server ? m_server->context().config : m_stoppedConfig;
        // With the default 0 the base URL may change; pass the old port to keep it.
        config.port = port;
        // The data is already there, so it is not seeded again.
        config.seed.clear();
        // The old server goes first: assigning over it would build the new one while the old still
        // held its port and data.
        m_server.reset();
        m_server = std::make_unique<vserver::VeloraServer>(config);
        QString error;
        if (!m_server->start(&error)) {
            qWarning("velora-server failed to restart: %s", qPrintable(error));
            return false;
        }
        return true;
    }

    // Stops the server; restart() brings it back on the same data.
    void stop()
    {
        // A second stop() in a row keeps the configuration saved by the first.
        if (m_server)
            m_stoppedConfig = m_server->context().config;
        m_server.reset();
    }

    ~TestServer()
    {
        // The server must let go of the database before it is dropped.
        m_server.reset();
        if (!m_databaseName.isEmpty())
            dropDatabase();
    }

    // PostgreSQL: ends every connection to this server's database, as a restart of the database
    // would.
    bool terminateConnections()
    {
        return adminExec(
            QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '") +
            m_databaseName + QLatin1Char('\''));
    }

    vserver::VeloraServer &server() { return *m_server; }
    QString baseUrl() const { return m_server->baseUrl(); }
    QString anonKey() const { return m_server->anonKey(); }
    QString dataDir() const { return m_dir.path(); }
    QString databaseUrl() const { return m_databaseUrl; }

private:
    bool launch(const vserver::ServerConfig &config)
    {
        m_server = std::make_unique<vserver::VeloraServer>(config);
        m_error.clear();
        if (!m_server->start(&m_error)) {
            qWarning("velora-server failed to start: %s", qPrintable(m_error));
            m_server.reset();
            return false;
        }
        return true;
    }

    bool createDatabase()
    {
        const QByteArray adminUrl = qgetenv("VELORA_TEST_POSTGRES_URL");
        if (adminUrl.isEmpty()) {
            qWarning("VELORA_TEST_POSTGRES_URL is not set");
            return false;
        }
        // Set before the database exists, so the destructor also tries the drop after a failed
        // CREATE; IF EXISTS covers that. Hex digits and underscores need no quoting in SQL.
        m_databaseName = QStringLiteral("velora_test_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
        if (!adminExec(QStringLiteral("CREATE DATABASE ") + m_databaseName))
            return false;
        QUrl url(QString::fromUtf8(adminUrl));
        url.setPath(QLatin1Char('/') + m_databaseName);
        m_databaseUrl = url.toString();
        return true;
    }

    void dropDatabase()
    {
        adminExec(QStringLiteral("DROP DATABASE IF EXISTS ") + m_databaseName +
                  QStringLiteral(" WITH (FORCE)"));
    }

    bool adminExec(const QString &sql)
    {
        const QUrl url(QString::fromUtf8(qgetenv("VELORA_TEST_POSTGRES_URL")));
        const QString name = QStringLiteral("admin-") + QUuid::createUuid().toString();
        bool ok = false;
        {
            // This scope ends the handle and query before removeDatabase, which warns about a
            // connection still in use.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setHostName(url.host());
            db.setPort(url.port(5432));
            db.setUserName(url.userName());
            db.setPassword(url.password());
            // Drops the leading slash: "/postgres" becomes "postgres".
            db.setDatabaseName(url.path().mid(1));
            if (db.open()) {
                QSqlQuery q(db);
                ok = q.exec(sql);
                if (!ok)
                    qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
            } else {
                qWarning("cannot reach PostgreSQL: %s", qPrintable(db.lastError().text()));
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return ok;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<vserver::VeloraServer> m_server;
    vserver::ServerConfig m_stoppedConfig;
    QString m_databaseName;
    QString m_databaseUrl;
    QString m_error;
};
