/*
 * Lists the roles on offer and looks up a role's description, icon and colour. The lookups compare
 * exactly and end in a neutral answer; admin has no case of its own, so it gets "Rol no
 * especificado", the person icon and dark grey.
 */
#include "user_role.h"

#include "material_icons.h"
#include "palette.h"

QStringList UserRole::offered()
{
    // Keep messenger first: defaultRole() returns that constant directly, not this list's first
    // element.
    return {messenger, seller, dispatcher};
}

QString UserRole::description(const QString &role)
{
    if (role == messenger)
        return QStringLiteral("Encargado de entregar pedidos a los clientes");
    if (role == seller)
        return QStringLiteral("Encargado de gestionar y vender productos");
    if (role == dispatcher)
        return QStringLiteral("Encargado de coordinar entregas y despachos");
    return QStringLiteral("Rol no especificado");
}

QString UserRole::icon(const QString &role)
{
    if (role == messenger)
        return MaterialIcons::localShipping();
    if (role == seller)
        return MaterialIcons::store();
    if (role == dispatcher)
        return MaterialIcons::assignment();
    return MaterialIcons::person();
}

QColor UserRole::color(const QString &role)
{
    if (role == messenger)
        return Palette::blue700();
    if (role == seller)
        return Palette::orange700();
    if (role == dispatcher)
        return Palette::purple700();
    return Palette::grey700();
}
