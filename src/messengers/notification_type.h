#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

// The kinds of notification a messenger can be sent, as the backend stores them in "type".
class NotificationType {
public:
    static inline const QString info = QStringLiteral("info");
    static inline const QString delivery = QStringLiteral("delivery");
    static inline const QString alert = QStringLiteral("alert");
    static inline const QString warning = QStringLiteral("warning");
    static inline const QString orderAssigned = QStringLiteral("order_assigned");

    // The five values in the order the drop-down list offers them; the first is the default.
    static QStringList values();
    // "Información", "Entrega", "Alerta", "Advertencia", "Pedido Asignado"; empty for any other value.
    static QString label(const QString &value);
    // The Material Icons glyph: information sign, truck, ringing bell, warning triangle, clipboard.
    static QString icon(const QString &value);
    // Teal, blue, orange, red, purple.
    static QColor color(const QString &value);
};

// How urgent a notification is: 1 "Baja", 2 "Media", 3 "Alta".
class NotificationPriority {
public:
    static constexpr int low = 1;
    static constexpr int high = 3;

    static QString label(int priority);
};
