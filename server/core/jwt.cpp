/*
 * Signs and verifies HS256 tokens with OpenSSL's HMAC. verify first looks the token up among those
 * this thread has already checked; on a miss it goes through shape, algorithm, signature and
 * payload in that order, and remembers the claims. Both paths end in withExpiry, so a remembered
 * token still expires on time. The secret is passed in with each call and is stored only beside
 * the claims it vouched for.
 */
#include "core/jwt.h"

#include <QHash>
#include <QJsonDocument>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace vserver::jwt {

namespace {

QByteArray hmacSha256(const QByteArray &key, const QByteArray &data)
{
    // Room for the largest digest OpenSSL has; outLen then gives the length in use, 32 bytes for
    // SHA-256.
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int outLen = 0;
    HMAC(EVP_sha256(), key.constData(), int(key.size()),
         reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()), out, &outLen);
    return QByteArray(reinterpret_cast<const char *>(out), int(outLen));
}

// The tokens whose signature this thread has lately checked, with their claims: a client sends
// the same token with every request, and checking it costs an HMAC and two JSON parses. Only
// the exact text of a token that checked out under the same secret is known; its expiry is
// checked again at every use.
class CheckedTokens {
public:
    const QJsonObject *find(const QByteArray &token, const QByteArray &secret) const
    {
        // The secret is compared too, so a token checked under one secret is a miss under another.
        // The pointer leads into the hash and holds only until the next remember(); verify copies
        // the claims at once.
        const auto it = m_claims.constFind(token);
        return it != m_claims.constEnd() && it->secret == secret ? &it->claims : nullptr;
    }

    void remember(const QByteArray &token, const QByteArray &secret, const QJsonObject &claims)
    {
        // Past this many (each one a token signed by a secret this server holds), all go.
        if (m_claims.size() >= 10'000)
            m_claims.clear();
        m_claims.insert(token, Entry{secret, claims});
    }

private:
    struct Entry {
        QByteArray secret;
        QJsonObject claims;
    };
    QHash<QByteArray, Entry> m_claims;
};

Verified withExpiry(Verified result, qint64 nowSeconds)
{
    // A token without a numeric "exp" is refused as Malformed. The second named by "exp" already
    // counts as expired: with exp 1000, a token passes at 999 and fails at 1000. The claims stay
    // in the result either way.
    const QJsonValue exp = result.claims.value(QLatin1String("exp"));
    if (!exp.isDouble())
        result.error = VerifyError::Malformed;
    else if (qint64(exp.toDouble()) <= nowSeconds)
        result.error = VerifyError::Expired;
    return result;
}

} // namespace

QByteArray base64UrlEncode(const QByteArray &data)
{
    return data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

std::optional<QByteArray> base64UrlDecode(const QByteArray &text)
{
    // Without the abort flag Qt skips characters outside the alphabet, and several different texts
    // would decode to the same bytes.
    auto result =
        QByteArray::fromBase64Encoding(text, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals |
                                                 QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

QString sign(const QJsonObject &claims, const QByteArray &secret)
{
    static const QByteArray header = base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})");
    const QByteArray payload = base64UrlEncode(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    const QByteArray signingInput = header + '.' + payload;
    return QString::fromLatin1(signingInput + '.' + base64UrlEncode(hmacSha256(secret, signingInput)));
}

Verified verify(const QString &token, const QByteArray &secret, qint64 nowSeconds)
{
    Verified result;
    const QByteArray raw = token.toLatin1();
    // One cache per thread, so it needs no lock; a token is checked in full once on each thread
    // that meets it.
    thread_local CheckedTokens checked;
    if (const QJsonObject *claims = checked.find(raw, secret)) {
        result.claims = *claims;
        return withExpiry(std::move(result), nowSeconds);
    }
    const QList<QByteArray> parts = raw.split('.');
    // An empty third part gets past this test and fails later, on the signature's length.
    if (token.isEmpty() || parts.size() != 3 || parts[0].isEmpty() || parts[1].isEmpty()) {
        result.error = VerifyError::Malformed;
        return result;
    }
    const auto header = base64UrlDecode(parts[0]);
    const auto payload = base64UrlDecode(parts[1]);
    const auto signature = base64UrlDecode(parts[2]);
    if (!header || !payload || !signature) {
        result.error = VerifyError::Malformed;
        return result;
    }
    const QJsonObject headerObj = QJsonDocument::fromJson(*header).object();
    // The algorithm is settled before the signature is looked at: a header that names "none" or
    // anything else but HS256 ends here.
    if (headerObj.value(QLatin1String("alg")).toString() != QLatin1String("HS256")) {
        result.error = VerifyError::Malformed;
        return result;
    }
    // The HMAC covers the encoded text as it arrived; JSON written out again could differ in key
    // order or spacing and would not match.
    const QByteArray expected = hmacSha256(secret, parts[0] + '.' + parts[1]);
    // The lengths must agree first, since CRYPTO_memcmp reads the same number of bytes from both
    // sides.
    if (expected.size() != signature->size() ||
        CRYPTO_memcmp(expected.constData(), signature->constData(), size_t(expected.size())) != 0) {
        result.error = VerifyError::BadSignature;
        return result;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(*payload, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        result.error = VerifyError::Malformed;
        return result;
    }
    result.claims = doc.object();
    // Remembered before the expiry check, so an expired token is cached as well and gets its
    // Expired answer without another HMAC.
    checked.remember(raw, secret, result.claims);
    return withExpiry(std::move(result), nowSeconds);
}

} // namespace vserver::jwt
