import QtQuick
import QtQuick.Controls
import Velora

// A Material 3 filter chip: light teal with a bold dark teal label when selected, light grey
// with a dark grey label otherwise, in the small rounded shape with its state layer. Tapping
// it, selected or not, reports the choice: a chip is never unselected by tapping it.
AbstractButton {
    id: chip

    property bool selected: false

    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    checkable: false
    leftPadding: 16
    rightPadding: 16
    topPadding: 6
    bottomPadding: 6
    font.family: MyApp.fontFamily
    font.pixelSize: 14
    Accessible.role: Accessible.RadioButton
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: selected
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    background: Rectangle {
        implicitHeight: Theme.chipHeight
        radius: Theme.cornerSmall
        color: chip.selected ? Colors.teal100 : Colors.grey200
        border.width: chip.visualFocus ? 2 : 0
        border.color: MyApp.brandColor

        StateLayer {
            tint: chip.selected ? Colors.teal800 : Colors.grey800
            hovered: chip.hovered
            pressed: chip.down
        }
    }

    contentItem: Text {
        textFormat: Text.PlainText
        text: chip.text
        font.family: chip.font.family
        font.pixelSize: chip.font.pixelSize
        font.bold: chip.selected
        color: chip.selected ? Colors.teal800 : Colors.grey800
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Accessible.ignored: true
    }
}
