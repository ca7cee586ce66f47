#pragma once

// A fresh PostgreSQL database on the cluster of VELORA_TEST_POSTGRES_URL, dropped again at the
// end, with the hosted project's surroundings and the kit's migrations applied the way a push
// applies them: each file whole, in the order of its name.

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUuid>

class KitDatabase {
public:
    KitDatabase() = default;
    KitDatabase(const KitDatabase &) = delete;
    KitDatabase &operator=(const KitDatabase &) = delete;

    ~KitDatabase()
    {
        if (m_name.isEmpty())
            return;
        QSqlDatabase::database(m_name).close();
        QSqlDatabase::removeDatabase(m_name);
        adminExec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name));
    }

    // Makes the database and connects to it; the error says why not.
    bool create(QString *error)
    {
        m_name = QStringLiteral("velora_kit_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
        if (!adminExec(QStringLiteral("CREATE DATABASE ") + m_name, error))
            return false;
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        configure(db, m_name);
        if (!db.open()) {
            *error = db.lastError().text();
            return false;
        }
        // The migrations say what they skip as notices, which a push shows and a test need not.
        QSqlQuery(db).exec(QStringLiteral("SET client_min_messages TO warning"));
        return true;
    }

    QSqlDatabase db() const { return QSqlDatabase::database(m_name); }
    QString url() const
    {
        QUrl url = adminUrl();
        url.setPath(QLatin1Char('/') + m_name);
        return url.toString();
    }

    // Runs a file of SQL as one script; the error names the file.
    bool runFile(const QString &path, QString *error) const
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read %1").arg(path);
            return false;
        }
        QSqlQuery query(db());
        if (!query.exec(QString::fromUtf8(file.readAll()))) {
            *error = QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), query.lastError().text());
            return false;
        }
        return true;
    }

    static QStringList migrations()
    {
        const QDir dir(QStringLiteral(VELORA_KIT_DIR "/migrations"));
        QStringList files;
        for (const QString &name : dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name))
            files << dir.filePath(name);
        return files;
    }

    bool applyHostedSurroundings(QString *error) const
    {
        return runFile(QStringLiteral(VELORA_KIT_TOOLS "/hosted_database.sql"), error);
    }

    bool applyMigrations(QString *error) const
    {
        for (const QString &file : migrations()) {
            if (!runFile(file, error))
                return false;
        }
        return true;
    }

private:
    static QUrl adminUrl() { return QUrl(QString::fromUtf8(qgetenv("VELORA_TEST_POSTGRES_URL"))); }

    static void configure(QSqlDatabase &db, const QString &name)
    {
        const QUrl url = adminUrl();
        db.setHostName(url.host());
        db.setPort(url.port(5432));
        db.setUserName(url.userName());
        db.setPassword(url.password());
        db.setDatabaseName(name);
    }

    static bool adminExec(const QString &sql, QString *error = nullptr)
    {
        const QString connection = QStringLiteral("kit-admin-") + QUuid::createUuid().toString();
        bool ok = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
            configure(db, adminUrl().path().mid(1));
            if (db.open()) {
                QSqlQuery query(db);
                ok = query.exec(sql);
                if (!ok && error)
                    *error = query.lastError().text();
            } else if (error) {
                *error = QStringLiteral("cannot reach PostgreSQL: ") + db.lastError().text();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(connection);
        return ok;
    }

    QString m_name;
};
