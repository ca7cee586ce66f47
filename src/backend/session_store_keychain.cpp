#include "backend/session_store_keychain.h"

#include "common/log_categories.h"

#include <QDebug>
#include <QEventLoop>
#include <QTimer>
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
}

KeychainSessionStore::~KeychainSessionStore()
{
    if (m_busy) {
        QEventLoop loop;
        QTimer::singleShot(keychainWaitMs, &loop, &QEventLoop::quit);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (!m_busy)
                loop.quit();
        });
        poll.start(10);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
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

Result<QByteArray> KeychainSessionStore::load()
{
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
        return m_fallback.load();
    }
    if (job.error() == QKeychain::NoError) {
        const QByteArray data = job.binaryData();
        if (!data.isEmpty())
            return Result<QByteArray>::success(data);
        return m_fallback.load();
    }
    // A session saved while the keychain was away lives in the file.
    if (job.error() != QKeychain::EntryNotFound)
        keychainFailed(QStringLiteral("read"), job.errorString());
    return m_fallback.load();
}

void KeychainSessionStore::save(const QByteArray &session)
{
    enqueue([this, session] {
        if (m_keychainFailed) {
            m_fallback.save(session);
            operationDone();
            return;
        }
        auto *job = new QKeychain::WritePasswordJob(m_service);
        job->setKey(m_key);
        job->setBinaryData(session);
        QObject::connect(job, &QKeychain::Job::finished, m_guard.get(), [this, job, session] {
            if (job->error() == QKeychain::NoError) {
                // The keychain holds it now; an older copy in the file must not outlive it.
                m_fallback.clear();
            } else {
                keychainFailed(QStringLiteral("write"), job->errorString());
                m_fallback.save(session);
            }
            operationDone();
        });
        job->start();
    });
}

void KeychainSessionStore::clear()
{
    m_fallback.clear();
    enqueue([this] {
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
        job->start();
    });
}

void KeychainSessionStore::enqueue(std::function<void()> operation)
{
    m_pending.push_back(std::move(operation));
    if (!m_busy)
        operationDone();
}

void KeychainSessionStore::operationDone()
{
    m_busy = false;
    if (m_pending.empty())
        return;
    m_busy = true;
    auto next = std::move(m_pending.front());
    m_pending.pop_front();
    next();
}
