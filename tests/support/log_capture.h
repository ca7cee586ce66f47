#pragma once

// The lines written to the diagnostic log while a LogCapture lives, in the order written; the
// handler that was there before is back once it goes. Lines may come from any thread.

#include <QMutex>
#include <QStringList>
#include <QtGlobal>
#include <utility>

class LogCapture {
public:
    LogCapture()
    {
        take();
        m_previous = qInstallMessageHandler(&LogCapture::capture);
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const
    {
        QMutexLocker lock(&mutex());
        return store();
    }
    // The lines so far, which are then forgotten.
    QStringList take()
    {
        QMutexLocker lock(&mutex());
        return std::exchange(store(), {});
    }

private:
    static void capture(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        QMutexLocker lock(&mutex());
        store().append(message);
    }
    static QMutex &mutex()
    {
        static QMutex mutex;
        return mutex;
    }
    static QStringList &store()
    {
        static QStringList lines;
        return lines;
    }

    QtMessageHandler m_previous = nullptr;
};
