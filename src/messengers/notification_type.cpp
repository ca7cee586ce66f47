/*
 * Maps notification types and priorities to what the user sees. Lookups compare exactly and have a
 * fallback: an empty text or glyph for an unknown value, grey for the colour of an unknown type. A
 * new type needs an entry in values() as well as a branch in label(), icon() and color(), or it
 * shows up with those fallbacks.
 */
#include "notification_type.h"

#include "common/material_icons.h"
#include "common/palette.h"

QStringList NotificationType::values()
{
    return {info, delivery, alert, warning, orderAssigned};
}

QString NotificationType::label(const QString &value)
{
    if (value == info)
        return QStringLiteral("Información");
    if (value == delivery)
        return QStringLiteral("Entrega");
    if (value == alert)
        return QStringLiteral("Alerta");
    if (value == warning)
        return QStringLiteral("Advertencia");
    if (value == orderAssigned)
        return QStringLiteral("Pedido Asignado");
    return {};
}

QString NotificationType::icon(const QString &value)
{
    if (value == info)
        return MaterialIcons::info();
    if (value == delivery)
        return MaterialIcons::localShipping();
    if (value == alert)
        return MaterialIcons::notificationsActive();
    if (value == warning)
        return MaterialIcons::warning();
    if (value == orderAssigned)
        return MaterialIcons::assignment();
    return {};
}

QColor NotificationType::color(const QString &value)
{
    if (value == info)
        return Palette::teal();
    if (value == delivery)
        return Palette::blue();
    if (value == alert)
        return Palette::orange();
    if (value == warning)
        return Palette::red();
    if (value == orderAssigned)
        return Palette::purple();
    return Palette::grey();
}

QString NotificationPriority::label(int priority)
{
    // 2 has no constant of its own but lies within low to high, so a loop over that range needs a
    // label for it here.
    switch (priority) {
    case 1:
        return QStringLiteral("Baja");
    case 2:
        return QStringLiteral("Media");
    case 3:
        return QStringLiteral("Alta");
    default:
        return {};
    }
}
