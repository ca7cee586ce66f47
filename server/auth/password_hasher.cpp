/*
 * Derives scrypt keys from passwords and packs them with their salt and cost parameters into one
 * text. Verification unpacks that text, checks the parameters against limits and repeats the
 * derivation with them, so each stored hash is judged by its own cost and not by the current
 * defaults.
 */
#include "auth/password_hasher.h"

#include <QByteArray>
#include <QStringList>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace vserver {

namespace {

constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
// Refuse stored parameters that would make one check take excessive memory or time.
constexpr int kMaxLogN = 20;
// Raising the cost of new hashes beyond these limits would make verify reject them, so the limits
// must grow first.
constexpr int kMaxR = 16;
constexpr int kMaxP = 4;

// Returns an empty array on failure, which callers must test before using the key. logN must
// already be in range, since it is used as a shift count.
QByteArray derive(const QByteArray &password, const QByteArray &salt, const PasswordHasher::Params &params,
                  int keyBytes)
{
    const uint64_t n = uint64_t(1) << params.logN;
    // scrypt needs 128 * r * N bytes; leave headroom above OpenSSL's 32 MiB default limit.
    const uint64_t maxMem = 128 * uint64_t(params.r) * n * uint64_t(params.p) + (16u << 20);
    QByteArray key(keyBytes, '\0');
    if (EVP_PBE_scrypt(password.constData(), size_t(password.size()),
                       reinterpret_cast<const unsigned char *>(salt.constData()), size_t(salt.size()), n,
                       uint64_t(params.r), uint64_t(params.p), maxMem,
                       reinterpret_cast<unsigned char *>(key.data()), size_t(key.size())) != 1)
        return {};
    return key;
}

} // namespace

QString PasswordHasher::hash(const QString &password, Params params)
{
    QByteArray salt(kSaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(salt.data()), int(salt.size())) != 1)
        return {};
    const QByteArray key = derive(password.toUtf8(), salt, params, kKeyBytes);
    if (key.isEmpty())
        return {};
    return QStringLiteral("scrypt$%1$%2$%3$%4$%5")
        .arg(params.logN)
        .arg(params.r)
        .arg(params.p)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(key.toBase64()));
}

bool PasswordHasher::verify(const QString &password, const QString &stored)
{
    // Base64 contains no dollar sign, so a well-formed text splits into exactly six parts.
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 6 || parts[0] != QLatin1String("scrypt"))
        return false;
    Params params;
    bool okN = false, okR = false, okP = false;
    params.logN = parts[1].toInt(&okN);
    params.r = parts[2].toInt(&okR);
    params.p = parts[3].toInt(&okP);
    if (!okN || !okR || !okP || params.logN < 1 || params.logN > kMaxLogN || params.r < 1 ||
        params.r > kMaxR || params.p < 1 || params.p > kMaxP)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[4].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[5].toLatin1());
    if (salt.isEmpty() || expected.size() < 16)
        return false;
    // The key length follows the stored key, because scrypt output of another length could not be
    // compared.
    const QByteArray actual = derive(password.toUtf8(), salt, params, int(expected.size()));
    return actual.size() == expected.size() &&
           CRYPTO_memcmp(actual.constData(), expected.constData(), size_t(actual.size())) == 0;
}

void PasswordHasher::burnVerifyTime(const QString &password)
{
    // Hashed once, on the first call, with the default Params, so the decoy's cost follows those
    // defaults when they change.
    static const QString decoy = hash(QStringLiteral("decoy password that matches nothing"));
    verify(password, decoy);
}

} // namespace vserver
