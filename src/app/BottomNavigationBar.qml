pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Velora

// The narrow layout's navigation: every item side by side, labels always shown (on two
// lines where an item is too narrow for one), the chosen one marked.
Rectangle {
    id: bar

    property var sections: []
    property int currentIndex: 0
    // The destination that carries a count (none when -1), and the count; hidden at 0.
    property int badgeIndex: -1
    property int badgeCount: 0

    signal chosen(int index)

    // Gives the keyboard focus to the chosen destination; the reason decides whether its focus
    // ring shows.
    function focusCurrent(reason: int) {
        const current = destinations.itemAt(bar.currentIndex)
        if (current)
            current.forceActiveFocus(reason)
    }

    implicitHeight: 80
    color: Theme.surfaceContainer

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Repeater {
            id: destinations

            model: bar.sections

            NavigationDestination {
                required property int index
                required property var modelData

                objectName: "barItem" + index
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                label: modelData.barLabel
                glyph: modelData.icon
                selectedGlyph: modelData.selectedIcon
                glyphOutlined: modelData.iconOutlined
                selectedGlyphOutlined: modelData.selectedIconOutlined
                selected: index === bar.currentIndex
                badge: index === bar.badgeIndex ? bar.badgeCount : 0
                onClicked: bar.chosen(index)
            }
        }
    }
}
