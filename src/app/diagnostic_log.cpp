/*
 * Routes Qt's messages for the whole process to standard output, one line each.
 */
#include "app/diagnostic_log.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>

namespace {

void writeLine(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    const QByteArray line = message.toLocal8Bit();
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    // Flushed each time, so the line is out before a crash or the abort below.
    std::fflush(stdout);
    if (type == QtFatalMsg)
        std::abort();
}

} // namespace

void DiagnosticLog::install()
{
    qInstallMessageHandler(writeLine);
}
