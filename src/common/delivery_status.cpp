/*
 * Maps a delivery's status value to its filter label, display text, colour and glyph by comparing
 * it with the three known constants. A value that matches none still gets a colour and a glyph,
 * but an empty filter label.
 */
#include "delivery_status.h"

#include "formats.h"
#include "material_icons.h"
#include "palette.h"

QStringList DeliveryStatus::values()
{
    return {assigned, onTheWay, delivered};
}

QString DeliveryStatus::filterLabel(const QString &value)
{
    if (value == assigned)
        return QStringLiteral("Asignadas");
    if (value == onTheWay)
        return QStringLiteral("En Camino");
    if (value == delivered)
        return QStringLiteral("Entregadas");
    return {};
}

QString DeliveryStatus::displayText(const QString &value)
{
    return formats::statusText(value);
}

QColor DeliveryStatus::color(const QString &value)
{
    if (value == assigned)
        return Palette::blue();
    if (value == onTheWay)
        return Palette::orange();
    if (value == delivered)
        return Palette::green();
    // Taken by the unknown value and also by a known one in another letter case, such as
    // "Entregado".
    return Palette::grey();
}

QString DeliveryStatus::icon(const QString &value)
{
    if (value == assigned)
        return MaterialIcons::assignment();
    if (value == onTheWay)
        return MaterialIcons::localShipping();
    if (value == delivered)
        return MaterialIcons::checkCircle();
    return MaterialIcons::helpOutline();
}
