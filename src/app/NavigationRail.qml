pragma ComponentBehavior: Bound

import QtQuick
import Velora

// The wide layout's side navigation: every destination with its label, the chosen one marked
// by a pill behind its symbol. Scrolls when the window is too short for all eight.
Rectangle {
    id: rail

    property var sections: []
    property int currentIndex: 0
    // The destination that carries a count (none when -1), and the count; hidden at 0.
    property int badgeIndex: -1
    property int badgeCount: 0

    signal chosen(int index)

    // Gives the keyboard focus to the chosen destination; the reason decides whether its focus
    // ring shows.
    function focusCurrent(reason: int) {
        const current = destinations.itemAt(rail.currentIndex)
        if (current)
            current.forceActiveFocus(reason)
    }

    color: Theme.surface
    implicitWidth: Math.max(80, widest.advanceWidth + 16)

    TextMetrics {
        id: widest

        font.family: MyApp.fontFamily
        font.pixelSize: 12
        font.weight: Font.Medium
        text: rail.sections.reduce((a, s) => s.railLabel.length > a.length ? s.railLabel : a, "")
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.height + 16
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column

            y: 8
            width: parent.width
            spacing: 4

            Repeater {
                id: destinations

                model: rail.sections

                NavigationDestination {
                    required property int index
                    required property var modelData

                    objectName: "railItem" + index
                    width: column.width
                    height: 64
                    label: modelData.railLabel
                    glyph: modelData.icon
                    selectedGlyph: modelData.selectedIcon
                    glyphOutlined: modelData.iconOutlined
                    selectedGlyphOutlined: modelData.selectedIconOutlined
                    selected: index === rail.currentIndex
                    badge: index === rail.badgeIndex ? rail.badgeCount : 0
                    onClicked: rail.chosen(index)
                }
            }
        }
    }
}
