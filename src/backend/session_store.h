#pragma once

#include "common/result.h"

#include <QByteArray>

// Where the backend client keeps the signed-in session between runs. The session holds a
// long-lived refresh token, so every implementation keeps it from other users of the machine.
class SessionStore {
public:
    virtual ~SessionStore() = default;

    // The saved session; an empty array when there is none; a failure when it cannot be read.
    virtual Result<QByteArray> load() = 0;
    virtual void save(const QByteArray &session) = 0;
    virtual void clear() = 0;
};

// Keeps the session for the life of the object only (tests, or a machine with nowhere safe).
class MemorySessionStore : public SessionStore {
public:
    explicit MemorySessionStore(QByteArray initial = {})
        : m_session(std::move(initial))
    {
    }

    Result<QByteArray> load() override { return Result<QByteArray>::success(m_session); }
    void save(const QByteArray &session) override { m_session = session; }
    void clear() override { m_session.clear(); }

    const QByteArray &saved() const { return m_session; }

private:
    QByteArray m_session;
};
