#pragma once

// The hosted kit's functions under Deno, served from one process on a free loopback port as
// the hosted gateway routes them (/functions/v1/<name>), with a velora-server as the project's
// auth server and tables.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

class KitFunctionsProcess {
public:
    ~KitFunctionsProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    static QString denoBinary()
    {
        for (const char *path : {"/node_modules/@deno/linux-x64-glibc/deno", "/node_modules/deno/deno"}) {
            const QString binary = QStringLiteral(VELORA_KIT_TOOLS) + QLatin1String(path);
            if (QFile::exists(binary))
                return binary;
        }
        return {};
    }

    // Starts the functions against the project at projectUrl; false (with the reason) when they
    // do not serve within a generous bound.
    bool start(const QString &projectUrl, const QString &serviceRoleKey, const QString &anonKey,
               QString *error)
    {
        const QString deno = denoBinary();
        if (deno.isEmpty()) {
            *error =
                QStringLiteral("Deno is missing from " VELORA_KIT_TOOLS "/node_modules: run scripts/setup");
            return false;
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SUPABASE_URL"), projectUrl);
        env.insert(QStringLiteral("SUPABASE_SERVICE_ROLE_KEY"), serviceRoleKey);
        env.insert(QStringLiteral("SUPABASE_ANON_KEY"), anonKey);
        env.insert(QStringLiteral("DENO_DIR"), m_cache.path());
        env.insert(QStringLiteral("NO_COLOR"), QStringLiteral("1"));
        m_process.setProcessEnvironment(env);
        // The client library is read from the installed packages, never fetched.
        m_process.setWorkingDirectory(QStringLiteral(VELORA_KIT_TOOLS));
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(deno, {QStringLiteral("run"), QStringLiteral("--node-modules-dir=manual"),
                               QStringLiteral("--cached-only"), QStringLiteral("--no-lock"),
                               QStringLiteral("--allow-net=127.0.0.1"), QStringLiteral("--allow-env"),
                               QStringLiteral("--allow-read"), QStringLiteral("serve_functions.ts"),
                               QStringLiteral(VELORA_KIT_DIR "/functions"), QStringLiteral("0")});
        QByteArray out;
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
            m_process.waitForReadyRead(200);
            out += m_process.readAllStandardOutput();
            const int at = out.indexOf("listening on ");
            const int end = out.indexOf('\n', at);
            if (at >= 0 && end > at) {
                m_port = out.mid(at + 13, end - at - 13).trimmed().toInt();
                return m_port > 0;
            }
        }
        *error = QStringLiteral("the functions did not start: ") +
                 QString::fromUtf8(out + m_process.readAllStandardError());
        return false;
    }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    // What the functions wrote to their log (failures they answered with 500).
    QByteArray log() { return m_process.readAllStandardError(); }

private:
    QProcess m_process;
    QTemporaryDir m_cache;
    int m_port = 0;
};
