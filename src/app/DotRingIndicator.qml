import QtQuick
import Velora

// A ring of twelve dots that fade in turn, one full turn per 1.2 seconds, in one texture
// painted anew as the phase moves.
DotRing {
    id: ring

    property real size: 50

    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.Animation
    Accessible.name: "Cargando"

    NumberAnimation on phase {
        from: 0
        to: 12
        duration: 1200
        loops: Animation.Infinite
        running: ring.visible
    }
}
