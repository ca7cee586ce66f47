import QtQuick
import Velora

// The container of a menu or of a drop-down's list: Material 3's extra-small corners on the
// surface container, raised to the second level.
Rectangle {
    implicitWidth: 200
    implicitHeight: 48
    radius: Theme.cornerExtraSmall
    color: Theme.surfaceContainer

    ElevationShadow {
        level: 2
    }
}
