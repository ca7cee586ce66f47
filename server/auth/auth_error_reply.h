#pragma once

#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QString>

namespace vserver {

// GoTrue's error bodies. A request that asks for API version 2024-01-01 or later (header
// X-Supabase-Api-Version) gets {"code":"<error code>","message":…} and the version echoed;
// any other gets {"code":<status>,"error_code":…,"msg":…}. Both carry x-sb-error-code.
class AuthErrorReply {
public:
    static QHttpServerResponse make(const QHttpServerRequest &request, int status, const QString &errorCode,
                                    const QString &message);
    // True when the request's version header names 2024-01-01 or a later date.
    static bool wantsVersion20240101(const QHttpServerRequest &request);
};

} // namespace vserver
