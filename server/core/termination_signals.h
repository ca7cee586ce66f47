#pragma once

#include <QObject>

class QSocketNotifier;

namespace vserver {

// SIGTERM and SIGINT as a Qt signal on the thread that made this object, so that a service
// manager's stop (or Ctrl+C) lets the server finish what it is doing instead of killing it.
// The handler only writes the signal's number to a pipe; the rest happens in the event loop.
// One instance at a time; the default handling comes back when it is destroyed.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    bool isActive() const { return m_notifier != nullptr; }

signals:
    void received(int signalNumber);

private:
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace vserver
