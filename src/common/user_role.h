#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

// The role values of an account's "user_metadata" → "role", compared exactly, capitals included.
class UserRole {
public:
    static inline const QString messenger = QStringLiteral("Mensajero");
    static inline const QString seller = QStringLiteral("Vendedor");
    static inline const QString dispatcher = QStringLiteral("Despachador");
    // Never offered, and an admin's account cannot be changed from the console.
    static inline const QString admin = QStringLiteral("admin");

    // The roles the console offers, always in this order; the first is the default.
    static QStringList offered();
    static QString defaultRole() { return messenger; }

    // What a role is for; "Rol no especificado" for any other value.
    static QString description(const QString &role);
    // The Material Icons glyph: a truck, a shop front, a clipboard; a person for any other value.
    static QString icon(const QString &role);
    // Dark blue, dark orange, dark purple; dark grey for any other value.
    static QColor color(const QString &role);
};
