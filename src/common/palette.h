/*
 * Keeps one list of colour names with their ARGB values and expands it twice. The first expansion
 * makes compile-time constants in namespace palette, the second makes a property and a static
 * getter for each entry in class Palette. C++ code calls Palette::orange(), QML reads
 * Colors.orange, and both end at the constant palette::orange, so the two sides cannot drift
 * apart. Adding or changing a colour therefore takes one edit in the list. The constants have to
 * be expanded before the class, because its getters refer to them by name.
 */
#pragma once

#include <QColor>
#include <QObject>
#include <QRgb>
#include <QtQml/qqmlregistration.h>

// The console's colours: the brand teal green and the shades of the Material Design colour palette,
// with the standard values every Material toolkit uses. A hue without a number is its shade 500
// (orange is orange 500).
#define VELORA_PALETTE(X)                                                                                    \
    X(brand, 0xFF128C7E)                                                                                     \
    X(red50, 0xFFFFEBEE)                                                                                     \
    X(red100, 0xFFFFCDD2)                                                                                    \
    X(red200, 0xFFEF9A9A)                                                                                    \
    X(red, 0xFFF44336)                                                                                       \
    X(red600, 0xFFE53935)                                                                                    \
    X(red700, 0xFFD32F2F)                                                                                    \
    X(red800, 0xFFC62828)                                                                                    \
    X(red900, 0xFFB71C1C)                                                                                    \
    X(orange50, 0xFFFFF3E0)                                                                                  \
    X(orange100, 0xFFFFE0B2)                                                                                 \
    X(orange200, 0xFFFFCC80)                                                                                 \
    X(orange, 0xFFFF9800)                                                                                    \
    X(orange600, 0xFFFB8C00)                                                                                 \
    X(orange700, 0xFFF57C00)                                                                                 \
    X(orange800, 0xFFEF6C00)                                                                                 \
    X(orange900, 0xFFE65100)                                                                                 \
    X(amber50, 0xFFFFF8E1)                                                                                   \
    X(amber100, 0xFFFFECB3)                                                                                  \
    X(amber200, 0xFFFFE082)                                                                                  \
    X(amber, 0xFFFFC107)                                                                                     \
    X(amber600, 0xFFFFB300)                                                                                  \
    X(amber700, 0xFFFFA000)                                                                                  \
    X(amber800, 0xFFFF8F00)                                                                                  \
    X(amber900, 0xFFFF6F00)                                                                                  \
    X(green50, 0xFFE8F5E9)                                                                                   \
    X(green100, 0xFFC8E6C9)                                                                                  \
    X(green200, 0xFFA5D6A7)                                                                                  \
    X(green, 0xFF4CAF50)                                                                                     \
    X(green600, 0xFF43A047)                                                                                  \
    X(green700, 0xFF388E3C)                                                                                  \
    X(green800, 0xFF2E7D32)                                                                                  \
    X(green900, 0xFF1B5E20)                                                                                  \
    X(teal50, 0xFFE0F2F1)                                                                                    \
    X(teal100, 0xFFB2DFDB)                                                                                   \
    X(teal200, 0xFF80CBC4)                                                                                   \
    X(teal, 0xFF009688)                                                                                      \
    X(teal600, 0xFF00897B)                                                                                   \
    X(teal700, 0xFF00796B)                                                                                   \
    X(teal800, 0xFF00695C)                                                                                   \
    X(teal900, 0xFF004D40)                                                                                   \
    X(blue50, 0xFFE3F2FD)                                                                                    \
    X(blue100, 0xFFBBDEFB)                                                                                   \
    X(blue200, 0xFF90CAF9)                                                                                   \
    X(blue, 0xFF2196F3)                                                                                      \
    X(blue600, 0xFF1E88E5)                                                                                   \
    X(blue700, 0xFF1976D2)                                                                                   \
    X(blue800, 0xFF1565C0)                                                                                   \
    X(blue900, 0xFF0D47A1)                                                                                   \
    X(purple50, 0xFFF3E5F5)                                                                                  \
    X(purple100, 0xFFE1BEE7)                                                                                 \
    X(purple200, 0xFFCE93D8)                                                                                 \
    X(purple, 0xFF9C27B0)                                                                                    \
    X(purple600, 0xFF8E24AA)                                                                                 \
    X(purple700, 0xFF7B1FA2)                                                                                 \
    X(purple800, 0xFF6A1B9A)                                                                                 \
    X(purple900, 0xFF4A148C)                                                                                 \
    X(grey50, 0xFFFAFAFA)                                                                                    \
    X(grey100, 0xFFF5F5F5)                                                                                   \
    X(grey200, 0xFFEEEEEE)                                                                                   \
    X(grey, 0xFF9E9E9E)                                                                                      \
    X(grey600, 0xFF757575)                                                                                   \
    X(grey700, 0xFF616161)                                                                                   \
    X(grey800, 0xFF424242)                                                                                   \
    X(grey900, 0xFF212121)

namespace palette {
// Turns one list entry into one constant: X(orange, 0xFFFF9800) becomes "inline constexpr QRgb
// orange = 0xFFFF9800;". The semicolon belongs to the macro because the list puts nothing but
// spaces between its entries. Being inline, the constant can sit in a header that several source
// files include without clashing at link time. QRgb holds alpha, red, green and blue, one byte
// each from the top, so the leading FF means fully opaque. An entry written without it, such as
// 0xFF9800, would have alpha 0 and come out of the getter as a transparent colour.
#define VELORA_PALETTE_RGB(name, argb) inline constexpr QRgb name = argb;
// Hands the helper macro's name to the list as X, so the preprocessor rewrites every X(name, argb)
// as a call of the helper. The namespace keeps short names such as red and blue out of the global
// scope. It differs from the class by its first letter alone: palette::red is a plain number
// usable in constant expressions, Palette::red() builds a QColor. A name may appear once in the
// list, as a repeated one would define the same constant twice and not compile. It must also be a
// valid C++ identifier, since it becomes a variable and a function.
VELORA_PALETTE(VELORA_PALETTE_RGB)
#undef VELORA_PALETTE_RGB
} // namespace palette

// Turns one list entry into a property and its getter: X(red600, 0xFFE53935) declares property
// red600, read through a static red600() that returns the colour of palette::red600. The argb
// argument goes unused here, as the number comes from the constant. The palette:: prefix is needed
// because inside the class the bare name means the getter itself. The getter is static so that C++
// can call it without the singleton object. fromRgba() keeps the alpha byte, which QColor's
// constructor from a QRgb ignores. CONSTANT tells QML that the value does not change, so bindings
// need no change signal.
#define VELORA_PALETTE_PROPERTY(name, argb)                                                                  \
    Q_PROPERTY(QColor name READ name CONSTANT)                                                               \
public:                                                                                                      \
    static QColor name()                                                                                     \
    {                                                                                                        \
        return QColor::fromRgba(palette::name);                                                              \
    }

// The colours by name for QML: Rectangle { color: Colors.orange700 }
class Palette : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Colors)
    QML_SINGLETON
    VELORA_PALETTE(VELORA_PALETTE_PROPERTY)

public:
    using QObject::QObject;
};

#undef VELORA_PALETTE_PROPERTY
