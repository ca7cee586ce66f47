/*
 * Maps an order's status value to its filter label, upper-case text, colour and icon.
 * filterLabel() matches the value as given, while color() and icon() lower it first: "Pending"
 * gets orange and the schedule icon, but an empty label.
 */
#include "order_status.h"

#include "material_icons.h"
#include "palette.h"

QStringList OrderStatus::values()
{
    return {pending, processing, delivered, cancelled};
}

QString OrderStatus::filterLabel(const QString &value)
{
    if (value == pending)
        return QStringLiteral("Pendientes");
    if (value == processing)
        return QStringLiteral("En Proceso");
    if (value == delivered)
        return QStringLiteral("Entregados");
    if (value == cancelled)
        return QStringLiteral("Cancelados");
    return {};
}

QString OrderStatus::displayText(const QString &value)
{
    return value.toUpper();
}

QColor OrderStatus::color(const QString &value)
{
    // Lowered once, since the constants compared below are all lower-case.
    const QString key = value.toLower();
    if (key == pending)
        return Palette::orange();
    if (key == processing)
        return Palette::blue();
    if (key == delivered)
        return Palette::green();
    if (key == cancelled)
        return Palette::red();
    // An empty or unknown status still gets a usable colour, so callers need no check of their
    // own.
    return Palette::grey();
}

QString OrderStatus::icon(const QString &value)
{
    const QString key = value.toLower();
    if (key == pending)
        return MaterialIcons::schedule();
    if (key == processing)
        return MaterialIcons::localShipping();
    if (key == delivered)
        return MaterialIcons::checkCircle();
    if (key == cancelled)
        return MaterialIcons::cancel();
    return MaterialIcons::helpOutline();
}
