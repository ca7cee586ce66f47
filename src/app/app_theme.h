#pragma once

#include "common/palette.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The Material 3 colour roles of the console's light scheme, generated from the brand colour
// (a teal green), for the parts of the views that are not plain brand or palette colours; and
// the Material 3 shapes, sizes and state layers that the shared controls of src/common draw
// with, so that every button, drop-down, chip and dialog of the console has the same look.
class AppTheme : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
    Q_PROPERTY(QColor brand READ brand CONSTANT)
    Q_PROPERTY(QColor onBrand READ onBrand CONSTANT)
    Q_PROPERTY(QColor surface READ surface CONSTANT)
    Q_PROPERTY(QColor surfaceContainer READ surfaceContainer CONSTANT)
    Q_PROPERTY(QColor onSurface READ onSurface CONSTANT)
    Q_PROPERTY(QColor onSurfaceVariant READ onSurfaceVariant CONSTANT)
    Q_PROPERTY(QColor outline READ outline CONSTANT)
    Q_PROPERTY(QColor outlineVariant READ outlineVariant CONSTANT)
    Q_PROPERTY(QColor primary READ primary CONSTANT)
    Q_PROPERTY(QColor secondaryContainer READ secondaryContainer CONSTANT)
    Q_PROPERTY(QColor onSecondaryContainer READ onSecondaryContainer CONSTANT)
    Q_PROPERTY(QColor surfaceContainerHigh READ surfaceContainerHigh CONSTANT)
    Q_PROPERTY(QColor error READ error CONSTANT)
    Q_PROPERTY(QColor shadow READ shadow CONSTANT)
    // Corner radii of the shape scale: menus, chips, cards and fields, the floating button,
    // dialogs. Buttons are fully rounded (half their height) unless a screen's own shape says
    // otherwise.
    Q_PROPERTY(int cornerExtraSmall READ cornerExtraSmall CONSTANT)
    Q_PROPERTY(int cornerSmall READ cornerSmall CONSTANT)
    Q_PROPERTY(int cornerMedium READ cornerMedium CONSTANT)
    Q_PROPERTY(int cornerLarge READ cornerLarge CONSTANT)
    Q_PROPERTY(int cornerExtraLarge READ cornerExtraLarge CONSTANT)
    Q_PROPERTY(int buttonHeight READ buttonHeight CONSTANT)
    Q_PROPERTY(int chipHeight READ chipHeight CONSTANT)
    Q_PROPERTY(int fieldHeight READ fieldHeight CONSTANT)
    // Opacity of the state layer, in the content's colour, over a hovered and over a pressed or
    // focused control.
    Q_PROPERTY(qreal hoverOpacity READ hoverOpacity CONSTANT)
    Q_PROPERTY(qreal pressOpacity READ pressOpacity CONSTANT)
    // A disabled control: its container and its content, both in the surface's text colour.
    Q_PROPERTY(QColor disabledContainer READ disabledContainer CONSTANT)
    Q_PROPERTY(QColor disabledContent READ disabledContent CONSTANT)

public:
    using QObject::QObject;

    static QColor brand() { return QColor::fromRgba(palette::brand); }
    static QColor onBrand() { return QColor(Qt::white); }
    static QColor surface() { return QColor(0xF4, 0xFB, 0xF8); }
    static QColor surfaceContainer() { return QColor(0xE9, 0xEF, 0xEC); }
    static QColor surfaceContainerHigh() { return QColor(0xE3, 0xEA, 0xE7); }
    static QColor onSurface() { return QColor(0x16, 0x1D, 0x1B); }
    static QColor onSurfaceVariant() { return QColor(0x3F, 0x49, 0x46); }
    static QColor outline() { return QColor(0x6F, 0x79, 0x76); }
    static QColor outlineVariant() { return QColor(0xBE, 0xC9, 0xC5); }
    static QColor primary() { return QColor(0x00, 0x6A, 0x60); }
    static QColor secondaryContainer() { return QColor(0xCC, 0xE8, 0xE2); }
    static QColor onSecondaryContainer() { return QColor(0x05, 0x20, 0x1C); }
    static QColor error() { return QColor(0xBA, 0x1A, 0x1A); }
    static QColor shadow() { return QColor(0, 0, 0, 0x2E); }

    static int cornerExtraSmall() { return 4; }
    static int cornerSmall() { return 8; }
    static int cornerMedium() { return 12; }
    static int cornerLarge() { return 16; }
    static int cornerExtraLarge() { return 28; }
    static int buttonHeight() { return 40; }
    static int chipHeight() { return 32; }
    static int fieldHeight() { return 56; }
    static qreal hoverOpacity() { return 0.08; }
    static qreal pressOpacity() { return 0.12; }
    static QColor disabledContainer() { return withAlpha(onSurface(), 0.12); }
    static QColor disabledContent() { return withAlpha(onSurface(), 0.38); }

private:
    static QColor withAlpha(QColor colour, qreal alpha)
    {
        colour.setAlphaF(float(alpha));
        return colour;
    }
};
