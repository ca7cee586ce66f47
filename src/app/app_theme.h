#pragma once

#include "common/palette.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The Material 3 colour roles of the console's light scheme, generated from the brand colour
// (a teal green), for the parts of the views that are not plain brand or palette colours.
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
};
