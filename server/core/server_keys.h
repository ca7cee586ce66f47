#pragma once

#include <QByteArray>
#include <QString>

namespace vserver {

// The JWT secret and the anon key: those of one data folder, made on first start and kept in
// DIR/keys.json (readable by its owner only), or those that several instances share.
struct ServerKeys {
    QByteArray jwtSecret;
    QString anonKey; // a JWT with role "anon", signed with jwtSecret

    // The shared keys when a secret is given, else the folder's; creates DIR when missing.
    static bool load(const QString &dataDir, const QByteArray &sharedSecret, ServerKeys *keys,
                     QString *error);
    // Loads DIR/keys.json, creating it (and DIR) when missing.
    static bool loadOrCreate(const QString &dataDir, ServerKeys *keys, QString *error);
    // The keys of a shared secret. The anon key's claims are fixed, so that every instance given
    // the secret makes the very same key and accepts the others'.
    static ServerKeys fromSecret(const QByteArray &jwtSecret);
};

} // namespace vserver
