#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

// The values of an order's "status". What the user sees (text, colour, icon) ignores capitals,
// so "Pending" looks like "pending"; everything the console decides on compares the exact value.
class OrderStatus {
public:
    static inline const QString pending = QStringLiteral("pending");
    static inline const QString processing = QStringLiteral("processing");
    static inline const QString delivered = QStringLiteral("delivered");
    static inline const QString cancelled = QStringLiteral("cancelled");

    // The four values in the order the status filter offers them.
    static QStringList values();
    // "Pendientes", "En Proceso", "Entregados", "Cancelados"; empty for any other value.
    static QString filterLabel(const QString &value);

    // The value upper-cased.
    static QString displayText(const QString &value);
    static QColor color(const QString &value);
    // The Material Icons glyph.
    static QString icon(const QString &value);
};
