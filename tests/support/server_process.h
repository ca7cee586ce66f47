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
// complaint logged, when it did not come up listening.
inline bool start(QProcess &server, const QString &program, const QStringList &arguments,
                  const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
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
    if (QTest::qWaitFor(started, 60000) && output.contains("listening"))
        return true;
    qWarning("velora-server did not come up: %s", server.readAllStandardError().constData());
    return false;
}

} // namespace serverprocess
