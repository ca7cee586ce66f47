import QtQuick
import QtQuick.Controls
import Velora

// One destination of the rail or the bottom bar: symbol in a pill (filled when chosen), label
// below. Reached with Tab and pressed with Space, Enter or Return like any button.
AbstractButton {
    id: destination

    property string label
    property string glyph
    property string selectedGlyph
    property bool glyphOutlined: false
    property bool selectedGlyphOutlined: false
    property bool selected: false
    // A count shown on the symbol (pending work), hidden at 0.
    property int badge: 0
    readonly property string badgeText: badge > 99 ? "99+" : String(badge)

    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    checkable: false
    checked: selected
    text: label
    Accessible.role: Accessible.PageTab
    Accessible.name: badge > 0 ? label + ", " + badge + (badge === 1 ? " pendiente" : " pendientes") : label
    Accessible.selected: selected
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    contentItem: Item {
        // Pill and caption centred together; no ids in here, so the style can still defer
        // creating this item.
        Column {
            y: (parent.height - height) / 2
            width: parent.width
            spacing: 4

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 56
                height: 32
                radius: 16
                color: destination.selected ? Theme.secondaryContainer
                                            : (destination.hovered || destination.visualFocus ? Qt.rgba(0, 0, 0, 0.08) : "transparent")
                border.width: destination.visualFocus ? 2 : 0
                border.color: Theme.onSurface

                Text {
                    anchors.centerIn: parent
                    textFormat: Text.PlainText
                    text: destination.selected ? destination.selectedGlyph : destination.glyph
                    font.family: (destination.selected ? destination.selectedGlyphOutlined : destination.glyphOutlined)
                                 ? MyApp.outlinedIconFontFamily : MyApp.iconFontFamily
                    font.pixelSize: 24
                    color: destination.selected ? Theme.onSecondaryContainer : Theme.onSurfaceVariant
                }

                Rectangle {
                    objectName: "badge"
                    visible: destination.badge > 0
                    x: parent.width / 2 + 4
                    y: 2
                    width: 16 + (destination.badgeText.length - 1) * 7
                    height: 16
                    radius: 8
                    color: Theme.error

                    Text {
                        anchors.centerIn: parent
                        textFormat: Text.PlainText
                        text: destination.badgeText
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        color: "white"
                    }
                }
            }

            // Where the bar's items are narrower than their labels, a label takes two lines,
            // broken between its words or between the words of a joined name
            // ("SendNotifications"), never inside one: a word too wide for its item is cut
            // short with "…" (the accessible name stays whole).
            Text {
                objectName: "destinationLabel"
                x: 2
                width: parent.width - 4
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                text: WordLines.fitted(destination.label, font, width, 2)
                lineHeight: 16
                lineHeightMode: Text.FixedHeight
                font.pixelSize: 12
                font.weight: destination.selected ? Font.DemiBold : Font.Medium
                color: destination.selected ? Theme.onSurface : Theme.onSurfaceVariant
            }
        }
    }
}
