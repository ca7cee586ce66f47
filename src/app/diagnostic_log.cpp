/*
 * Sends Qt's messages to standard output through one handler, and holds back the window platform's
 * while a WindowSystemStart object lives. Guard and handler meet in one static state: the
 * constructor raises the flag, the handler reads it and collects, the destructor lowers it and
 * writes out what was held. The guard has an effect only once install() has run.
 */
#include "app/diagnostic_log.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

namespace {

struct WindowSystemState {
    bool starting = false;
    int exitCode = 1;
    QStringList held;
};

WindowSystemState &windowSystem()
{
    static WindowSystemState state;
    return state;
}

void write(std::FILE *stream, const QString &message)
{
    const QByteArray line = message.toLocal8Bit();
    std::fwrite(line.constData(), 1, size_t(line.size()), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

void writeLine(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    WindowSystemState &start = windowSystem();
    if (start.starting) {
        if (type == QtFatalMsg) {
            // The platform's first complaint says what is wrong ("could not connect to display
            // :1"); the abort's own text only suggests reinstalling.
            const QString reason =
                start.held.isEmpty() ? message.section(QLatin1Char('\n'), 0, 0) : start.held.constFirst();
            write(stderr, QStringLiteral("%1: cannot show the window: %2")
                              .arg(QCoreApplication::applicationName(), reason));
            // _Exit skips destructors and exit handlers, so the messages held are not written to
            // standard output as well; write() has already flushed the reason.
            std::_Exit(start.exitCode);
        }
        // A prefix test, so subcategories such as qt.qpa.plugin are held too; other messages go
        // out at once.
        if (context.category && QByteArray(context.category).startsWith("qt.qpa")) {
            start.held.append(message);
            return;
        }
    }
    write(stdout, message);
    if (type == QtFatalMsg)
        std::abort();
}

} // namespace

void DiagnosticLog::install()
{
    qInstallMessageHandler(writeLine);
}

DiagnosticLog::WindowSystemStart::WindowSystemStart(int exitCode)
{
    windowSystem().starting = true;
    windowSystem().exitCode = exitCode;
}

DiagnosticLog::WindowSystemStart::~WindowSystemStart()
{
    WindowSystemState &start = windowSystem();
    start.starting = false;
    for (const QString &message : std::as_const(start.held))
        write(stdout, message);
    start.held.clear();
}
