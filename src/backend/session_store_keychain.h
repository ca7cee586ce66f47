#pragma once

#include "backend/session_store.h"
#include "backend/session_store_file.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>

namespace QKeychain {
class Job;
}

// The session in the system keychain (Secret Service, KWallet…) through QtKeychain. Where no
// keychain answers, as on a headless machine, the session goes to an owner-only file instead.
//
// Reads happen once, at start-up, and wait for the keychain. Writes run in the background one
// after another, in the order asked; the destructor lets the last of them finish, so a sign-out
// right before the window closes still removes the saved session.
//
// A keychain may keep a write waiting on a prompt (a keyring that must be made or unlocked
// first) for as long as nobody answers it. When a write has not finished in five seconds, the
// session the console last asked to keep goes to the file as well, with a line in the log, and
// follows every later change there until the keychain answers; so it is in the file when the
// console closes first. A session in the file is the newest one kept, and is read first.
class KeychainSessionStore : public SessionStore {
public:
    KeychainSessionStore(QString service, QString key, QString fallbackPath);
    ~KeychainSessionStore() override;

    Result<QByteArray> load() override;
    void save(const QByteArray &session) override;
    void clear() override;

    // True once the keychain failed; later writes then go straight to the file.
    bool usingFallback() const { return m_keychainFailed; }

private:
    void enqueue(std::function<void()> operation);
    void startJob(QKeychain::Job *job);
    void operationDone();
    void keychainFailed(const QString &what, const QString &error);
    void keychainOverdue();
    void keepWantedInFile();

    QString m_service;
    QString m_key;
    FileSessionStore m_fallback;
    bool m_keychainFailed = false;
    bool m_busy = false;
    // A keychain operation is still under way past the wait: the file holds the wanted session.
    bool m_overdue = false;
    // The session the console last asked to keep; empty after a clear().
    QByteArray m_wanted;
    std::deque<std::function<void()>> m_pending;
    std::unique_ptr<QObject> m_guard; // context of the jobs' connections: gone with the store
    QTimer m_overdueTimer;            // runs while a keychain operation is under way
};
