import QtQuick
import Velora

// The container of a menu or of a drop-down's list: Material 3's extra-small corners on the
// surface container, raised to the second level. Wide enough for an entry with a symbol and
// two words ("Cambiar contraseña").
Rectangle {
    implicitWidth: 240
    implicitHeight: 48
    radius: Theme.cornerExtraSmall
    color: Theme.surfaceContainer

    ElevationShadow {
        level: 2
    }
}
