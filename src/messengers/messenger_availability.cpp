/*
 * Maps a messenger's availability value to its label, colour and icon. The three lookups compare
 * against the same constants independently of one another, so a new value has to be added to each
 * of them and to values().
 */
#include "messenger_availability.h"

#include "common/material_icons.h"
#include "common/palette.h"

QStringList MessengerAvailability::values()
{
    return {available, busy, onBreak, offline};
}

QString MessengerAvailability::chipLabel(const QString &value)
{
    if (value == available)
        return QStringLiteral("Disponible");
    if (value == busy)
        return QStringLiteral("Ocupado");
    if (value == onBreak)
        return QStringLiteral("En descanso");
    if (value == offline)
        return QStringLiteral("Fuera de línea");
    // An unknown value gets an empty label.
    return {};
}

QColor MessengerAvailability::color(const QString &value)
{
    if (value == available)
        return Palette::green();
    if (value == busy)
        return Palette::orange();
    if (value == onBreak)
        return Palette::blue();
    // Offline and unknown values share grey; only the label and the icon tell them apart.
    return Palette::grey();
}

QString MessengerAvailability::icon(const QString &value)
{
    if (value == available)
        return MaterialIcons::checkCircle();
    if (value == busy)
        return MaterialIcons::localShipping();
    if (value == onBreak)
        return MaterialIcons::pauseCircle();
    if (value == offline)
        return MaterialIcons::offlineBolt();
    // Unlike the label, the icon has a visible fall-back for unknown values.
    return MaterialIcons::helpOutline();
}
