#pragma once

#include <QByteArray>
#include <QString>

// The text a backend failure reply carries: PostgREST's "message", a gateway's "message", the
// "msg" / "error_description" / "error" of other services, else the body as raw text, else the
// given fallback (the transport's own description).
QString backendErrorText(const QByteArray &body, const QString &fallback);

// The "code" of a PostgREST error body, or an empty string.
QString backendErrorCode(const QByteArray &body);
