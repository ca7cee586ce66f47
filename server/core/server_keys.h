#pragma once

#include <QByteArray>
#include <QString>

namespace vserver {

// The JWT secret and the anon key of one data folder. Made on first start and kept in
// DIR/keys.json, readable by its owner only.
struct ServerKeys {
    QByteArray jwtSecret;
    QString anonKey; // a JWT with role "anon", signed with jwtSecret

    // Loads DIR/keys.json, creating it (and DIR) when missing.
    static bool loadOrCreate(const QString &dataDir, ServerKeys *keys, QString *error);
};

} // namespace vserver
