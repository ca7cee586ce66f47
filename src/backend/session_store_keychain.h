#pragma once

#include "backend/session_store.h"
#include "backend/session_store_file.h"

#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <memory>

// The session in the system keychain (Secret Service, KWallet…) through QtKeychain. Where no
// keychain answers, as on a headless machine, the session goes to an owner-only file instead.
//
// Reads happen once, at start-up, and wait for the keychain. Writes run in the background one
// after another, in the order asked; the destructor lets the last of them finish, so a sign-out
// right before the window closes still removes the saved session.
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
    void operationDone();
    void keychainFailed(const QString &what, const QString &error);

    QString m_service;
    QString m_key;
    FileSessionStore m_fallback;
    bool m_keychainFailed = false;
    bool m_busy = false;
    std::deque<std::function<void()>> m_pending;
    std::unique_ptr<QObject> m_guard; // context of the jobs' connections: gone with the store
};
