#pragma once

#include "core/jwt.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// The claims of a JWT as its payload carries them, unchecked; empty when it is not one.
inline QJsonObject tokenClaims(const QString &token)
{
    const QList<QByteArray> parts = token.toLatin1().split('.');
    if (parts.size() != 3)
        return {};
    return QJsonDocument::fromJson(vserver::jwt::base64UrlDecode(parts[1]).value_or(QByteArray())).object();
}
