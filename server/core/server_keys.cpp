#include "core/server_keys.h"

#include "core/jwt.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <openssl/rand.h>

namespace vserver {

namespace {

constexpr auto kFileName = "keys.json";
constexpr qint64 kAnonKeyLifetimeSeconds = 10LL * 365 * 24 * 3600;
// The shared anon key's times: issued 2025-01-01, valid until 2100-01-01 (UTC).
constexpr qint64 kSharedAnonKeyIssuedAt = 1735689600;
constexpr qint64 kSharedAnonKeyExpiresAt = 4102444800;

QString signAnonKey(const QByteArray &secret, qint64 issuedAt, qint64 expiresAt)
{
    return jwt::sign(QJsonObject{{QStringLiteral("iss"), QStringLiteral("velora-server")},
                                 {QStringLiteral("role"), QStringLiteral("anon")},
                                 {QStringLiteral("iat"), issuedAt},
                                 {QStringLiteral("exp"), expiresAt}},
                     secret);
}

// A folder made here is the owner's alone; one the user gave that exists keeps its mode,
// while the files made in it are owner-only themselves.
bool ensureFolder(const QString &dataDir, QString *error)
{
    if (QDir(dataDir).exists())
        return true;
    if (!QDir().mkpath(dataDir) ||
        !QFile::setPermissions(dataDir,
                               QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        *error = QStringLiteral("cannot create the data folder %1").arg(dataDir);
        return false;
    }
    return true;
}

bool create(const QString &path, ServerKeys *keys, QString *error)
{
    QByteArray secret(48, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(secret.data()), int(secret.size())) != 1) {
        *error = QStringLiteral("could not gather random bytes for the JWT secret");
        return false;
    }
    keys->jwtSecret = jwt::base64UrlEncode(secret);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    keys->anonKey = signAnonKey(keys->jwtSecret, now, now + kAnonKeyLifetimeSeconds);

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QJsonObject obj{{QStringLiteral("jwt_secret"), QString::fromLatin1(keys->jwtSecret)},
                          {QStringLiteral("anon_key"), keys->anonKey}};
    file.write(QJsonDocument(obj).toJson());
    if (!file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

} // namespace

bool ServerKeys::load(const QString &dataDir, const QByteArray &sharedSecret, ServerKeys *keys,
                      QString *error)
{
    if (sharedSecret.isEmpty())
        return loadOrCreate(dataDir, keys, error);
    if (!ensureFolder(dataDir, error))
        return false;
    *keys = fromSecret(sharedSecret);
    return true;
}

ServerKeys ServerKeys::fromSecret(const QByteArray &jwtSecret)
{
    return ServerKeys{jwtSecret, signAnonKey(jwtSecret, kSharedAnonKeyIssuedAt, kSharedAnonKeyExpiresAt)};
}

bool ServerKeys::loadOrCreate(const QString &dataDir, ServerKeys *keys, QString *error)
{
    if (!ensureFolder(dataDir, error))
        return false;
    const QString path = QDir(dataDir).filePath(QLatin1String(kFileName));
    QFile file(path);
    if (!file.exists())
        return create(path, keys, error);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    const QJsonObject obj = QJsonDocument::fromJson(file.readAll()).object();
    keys->jwtSecret = obj.value(QLatin1String("jwt_secret")).toString().toLatin1();
    keys->anonKey = obj.value(QLatin1String("anon_key")).toString();
    if (keys->jwtSecret.size() < 32 || keys->anonKey.isEmpty()) {
        *error = QStringLiteral("%1 is damaged; remove it to make new keys").arg(path);
        return false;
    }
    // Tighten a file that was loosened by hand.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

} // namespace vserver
