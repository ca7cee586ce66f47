#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace vserver {

// HS256 JSON Web Tokens, as GoTrue issues them on legacy-key projects.
namespace jwt {

QByteArray base64UrlEncode(const QByteArray &data);
std::optional<QByteArray> base64UrlDecode(const QByteArray &text);

// Signs the claims with HS256; the header is {"alg":"HS256","typ":"JWT"}.
QString sign(const QJsonObject &claims, const QByteArray &secret);

enum class VerifyError { None, Malformed, BadSignature, Expired };

struct Verified {
    VerifyError error = VerifyError::None;
    QJsonObject claims; // filled when the signature checks out, even if expired
};

// Checks shape, algorithm, signature (constant time) and "exp" against nowSeconds.
Verified verify(const QString &token, const QByteArray &secret, qint64 nowSeconds);

} // namespace jwt
} // namespace vserver
