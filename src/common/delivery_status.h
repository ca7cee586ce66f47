#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

// The values of a delivery's "status"; the backend writes them, the console only reads them.
// Every comparison is exact.
class DeliveryStatus {
public:
    static inline const QString assigned = QStringLiteral("asignado");
    static inline const QString onTheWay = QStringLiteral("en_camino");
    static inline const QString delivered = QStringLiteral("entregado");
    // Stands for a missing status.
    static inline const QString unknown = QStringLiteral("desconocido");

    // The three values in the order the tracking filter offers them.
    static QStringList values();
    // "Asignadas", "En Camino", "Entregadas"; empty for any other value.
    static QString filterLabel(const QString &value);

    // Every "_" as a blank, then upper-cased: "en_camino" reads EN CAMINO.
    static QString displayText(const QString &value);
    static QColor color(const QString &value);
    // The Material Icons glyph.
    static QString icon(const QString &value);
};
