#pragma once

// velora-server run as a separate process, for the tests of the program itself: a free port to
// give it, and a start that waits until it listens.

#include <QByteArray>
#include <QHostAddress>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTcpServer>
#include <QTest>

namespace serverprocess {

// A port that was free a moment ago.
inline quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Starts the program with the arguments (and the environment, when given); false, with its
// complaint logged, when it did not come up listening. *port, when asked for, is the port it says
// it listens on: with "--port 0" it picks one itself, which no other test can take meanwhile.
inline bool start(QProcess &server, const QString &program, const QStringList &arguments,
                  const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
                  quint16 *port = nullptr)
{
    server.setProcessEnvironment(environment);
    server.start(program, arguments);
    if (!server.waitForStarted(10000))
        return false;
    QByteArray output;
    const auto started = [&] {
        return (output += server.readAllStandardOutput()).contains("listening") ||
               server.state() != QProcess::Running;
    };
    if (QTest::qWaitFor(started, 60000) && output.contains("listening")) {
        // "velora-server listening on http://127.0.0.1:PORT"
        const qsizetype line = output.indexOf("listening on ");
        const qsizetype colon = output.indexOf(':', output.indexOf("//", line));
        if (port)
            *port =
                quint16(output.mid(colon + 1, output.indexOf('\n', colon) - colon - 1).trimmed().toUInt());
        return !port || *port != 0;
    }
    qWarning("velora-server did not come up: %s", server.readAllStandardError().constData());
    return false;
}

} // namespace serverprocess
