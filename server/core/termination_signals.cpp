/*
 * Carries a signal out of its handler into Qt's event loop through a non-blocking pipe. The
 * handler writes one byte, the notifier on the read end wakes, and its slot empties the pipe,
 * emitting received() once per byte. The pipe is global because a signal handler is given no
 * object to work on.
 */
#include "core/termination_signals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace vserver {

namespace {

int pipeEnds[2] = {-1, -1};

void onSignal(int number)
{
    // write() may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const char byte = char(number);
    // Nothing else is safe here; a full pipe means a stop is on its way already.
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
    errno = saved;
}

void setHandler(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    // An open pipe belongs to another instance: this one then stays inactive.
    if (pipeEnds[0] >= 0 || ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        while (::read(pipeEnds[0], &byte, 1) == 1)
            emit received(int(byte));
    });
    setHandler(onSignal);
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    // Before the pipe closes, so that no handler writes to a closed or reused descriptor.
    setHandler(SIG_DFL);
    delete m_notifier;
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

} // namespace vserver
