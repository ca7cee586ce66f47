#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

// The values of a status report's "status", as the messengers' app writes them. Every comparison is
// exact: "Disponible" is no known value and reads as unknown.
class MessengerAvailability {
public:
    static inline const QString available = QStringLiteral("disponible");
    static inline const QString busy = QStringLiteral("ocupado");
    static inline const QString onBreak = QStringLiteral("en_descanso");
    static inline const QString offline = QStringLiteral("fuera_de_linea");
    // Stands for a missing status.
    static inline const QString unknown = QStringLiteral("desconocido");

    // The four values in the order the chips offer them.
    static QStringList values();
    // "Disponible", "Ocupado", "En descanso", "Fuera de línea"; empty for any other value.
    static QString chipLabel(const QString &value);
    static QColor color(const QString &value);
    // The Material Icons glyph.
    static QString icon(const QString &value);
};
