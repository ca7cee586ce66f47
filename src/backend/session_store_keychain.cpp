#include "backend/session_store_keychain.h"

#include "common/log_categories.h"

#include <QDebug>
#include <QEventLoop>
#include <qt6keychain/keychain.h>

namespace {

constexpr int keychainWaitMs = 5000;

} // namespace

KeychainSessionStore::KeychainSessionStore(QString service, QString key, QString fallbackPath)
    : m_service(std::move(service))
    , m_key(std::move(key))
    , m_fallback(std::move(fallbackPath))
    , m_guard(std::make_unique<QObject>())
{
    m_overdueTimer.setSingleShot(true);
    m_overdueTimer.setInterval(keychainWaitMs);
    QObject::connect(&m_overdueTimer, &QTimer::timeout, m_guard.get(), [this] { keychainOverdue(); });
}

KeychainSessionStore::~KeychainSessionStore()
{
    // A write under way usually needs a moment; one that waits on a prompt is overdue at most
    // the wait after it started, and the file has the session then.
    if (m_busy && !m_overdue) {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (!m_busy || m_overdue)
                loop.quit();
        });
        poll.start(10);
        QTimer::singleShot(keychainWaitMs, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        if (m_busy)
            keychainOverdue();
    }
    m_guard.reset();
}

void KeychainSessionStore::keychainFailed(const QString &what, const QString &error)
{
    if (!m_keychainFailed)
        qCInfo(lcSession).noquote() << "Session keychain unavailable (" + what + ": " + error + "); using"
                                    << m_fallback.path();
    m_keychainFailed = true;
}

void KeychainSessionStore::keychainOverdue()
{
    if (m_overdue || !m_busy)
        return;
    m_overdue = true;
    const QString overdue = QStringLiteral("Session keychain has not answered in %1 s (is it waiting for a "
                                           "prompt to be answered?);")
                                .arg(keychainWaitMs / 1000);
    if (m_wanted.isEmpty())
        qCInfo(lcSession).noquote() << overdue
                                    << "a session signed out meanwhile may stay in it until it does";
    else
        qCInfo(lcSession).noquote() << overdue << "keeping the session in" << m_fallback.path()
                                    << "until it does";
    keepWantedInFile();
}

void KeychainSessionStore::keepWantedInFile()
{
    if (m_wanted.isEmpty())
        m_fallback.clear();
    else
        m_fallback.save(m_wanted);
}

Result<QByteArray> KeychainSessionStore::load()
{
    // A session in the file was kept there while the keychain failed or did not answer, and is
    // newer than anything the keychain holds: a write that reaches the keychain empties the file.
    const Result<QByteArray> inFile = m_fallback.load();
    if (inFile.ok() && !inFile.value().isEmpty())
        return inFile;

    QKeychain::ReadPasswordJob job(m_service);
    job.setAutoDelete(false);
    job.setKey(m_key);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(keychainWaitMs, &loop, &QEventLoop::quit);
    job.start();
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    if (!finished) {
        keychainFailed(QStringLiteral("read"), QStringLiteral("no answer"));
        return inFile;
    }
    if (job.error() == QKeychain::NoError && !job.binaryData().isEmpty())
        return Result<QByteArray>::success(job.binaryData());
    if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
        keychainFailed(QStringLiteral("read"), job.errorString());
    return inFile;
}

void KeychainSessionStore::save(const QByteArray &session)
{
    m_wanted = session;
    if (m_overdue)
        m_fallback.save(session);
    enqueue([this, session] {
        if (m_keychainFailed) {
            keepWantedInFile();
            operationDone();
            return;
        }
        auto *job = new QKeychain::WritePasswordJob(m_service);
        job->setKey(m_key);
        job->setBinaryData(session);
        QObject::connect(job, &QKeychain::Job::finished, m_guard.get(), [this, job, session] {
            if (job->error() == QKeychain::NoError) {
                // The keychain holds the newest session now: a copy in the file must not outlive
                // it. A newer one, kept there while this write was overdue, stays until its own
                // write is done.
                if (session == m_wanted)
                    m_fallback.clear();
            } else {
                keychainFailed(QStringLiteral("write"), job->errorString());
                keepWantedInFile();
            }
            operationDone();
        });
        startJob(job);
    });
}

void KeychainSessionStore::clear()
{
    m_wanted.clear();
    m_fallback.clear();
    enqueue([this] {
        // Undoes a file write queued before; a session saved after this clear() stays.
        if (m_wanted.isEmpty())
            m_fallback.clear();
        if (m_keychainFailed) {
            operationDone();
            return;
        }
        auto *job = new QKeychain::DeletePasswordJob(m_service);
        job->setKey(m_key);
        QObject::connect(job, &QKeychain::Job::finished, m_guard.get(), [this, job] {
            if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
                keychainFailed(QStringLiteral("delete"), job->errorString());
            operationDone();
        });
        startJob(job);
    });
}

void KeychainSessionStore::startJob(QKeychain::Job *job)
{
    m_overdueTimer.start();
    job->start();
}

void KeychainSessionStore::enqueue(std::function<void()> operation)
{
    m_pending.push_back(std::move(operation));
    if (!m_busy)
        operationDone();
}

void KeychainSessionStore::operationDone()
{
    m_overdueTimer.stop();
    m_overdue = false;
    m_busy = false;
    if (m_pending.empty())
        return;
    m_busy = true;
    auto next = std::move(m_pending.front());
    m_pending.pop_front();
    next();
}
