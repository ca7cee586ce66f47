pragma ComponentBehavior: Bound

import QtQuick

// A ring of twelve dots that fade in turn, one full turn per 1.2 seconds.
Item {
    id: ring

    property real size: 50
    property color color: "white"
    property real phase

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

    Repeater {
        model: 12

        Rectangle {
            required property int index
            readonly property real angle: index * Math.PI / 6
            // The dot the phase has just passed is brightest; the ones behind it fade out.
            readonly property real age: ((ring.phase - index) % 12 + 12) % 12

            width: ring.size * 0.15
            height: width
            radius: width / 2
            color: ring.color
            x: ring.size / 2 + Math.sin(angle) * (ring.size / 2 - width / 2) - width / 2
            y: ring.size / 2 - Math.cos(angle) * (ring.size / 2 - width / 2) - height / 2
            opacity: Math.max(0.15, 1 - age / 12)
            scale: 0.6 + 0.4 * Math.max(0, 1 - age / 12)
        }
    }
}
