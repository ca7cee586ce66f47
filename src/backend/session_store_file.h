#pragma once

#include "backend/session_store.h"

#include <QString>

// The session as a JSON file that only its owner may read or write (0600, in a 0700 folder).
// Writes go to a temporary file first, so a crash never leaves half a session behind.
class FileSessionStore : public SessionStore {
public:
    explicit FileSessionStore(QString path);

    Result<QByteArray> load() override;
    void save(const QByteArray &session) override;
    void clear() override;

    const QString &path() const { return m_path; }
    // Like save(), but reports why it failed.
    Result<void> write(const QByteArray &session);

private:
    QString m_path;
};
