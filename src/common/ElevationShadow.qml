pragma ComponentBehavior: Bound

import QtQuick
import Velora

// The shadow of a raised surface (a menu, the floating button), behind its parent's shape: a
// few widening, fading copies of the shape, set lower the higher the level. Drawn without
// shaders, so that it looks the same in every renderer.
Item {
    id: shadow

    property int level: 2
    readonly property real radius: (parent as Rectangle)?.radius ?? 0

    anchors.fill: parent
    z: -1

    Repeater {
        model: 3

        Rectangle {
            required property int index
            readonly property real spread: (index + 1) * shadow.level / 2

            x: -spread
            y: -spread + shadow.level
            width: shadow.width + 2 * spread
            height: shadow.height + 2 * spread
            radius: shadow.radius + spread
            color: Theme.shadow
            opacity: 0.5 / (index + 1)
        }
    }
}
