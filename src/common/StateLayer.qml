import QtQuick
import Velora

// The Material 3 state layer: a veil in the content's colour over a control's container, faint
// while hovered, stronger while pressed or focused from the keyboard. Fills its parent's shape.
Rectangle {
    property color tint
    property bool hovered: false
    property bool pressed: false
    property bool focused: false

    anchors.fill: parent
    radius: (parent as Rectangle)?.radius ?? 0
    color: tint
    opacity: pressed || focused ? Theme.pressOpacity : (hovered ? Theme.hoverOpacity : 0)
}
