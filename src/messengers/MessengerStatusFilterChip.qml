import QtQuick
import QtQuick.Controls
import Velora

// One state chip above the reports: light teal with a bold dark teal label when selected, light
// grey with a dark grey label otherwise. Tapping it, selected or not, chooses its state.
AbstractButton {
    id: chip

    property bool selected: false

    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    leftPadding: 16
    rightPadding: 16
    topPadding: 8
    bottomPadding: 8
    Accessible.role: Accessible.RadioButton
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: selected
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    background: Rectangle {
        implicitHeight: 36
        radius: 8
        color: chip.selected ? Colors.teal100 : Colors.grey200
        border.width: chip.visualFocus ? 2 : 0
        border.color: MyApp.brandColor
        opacity: chip.hovered && !chip.selected ? 0.85 : 1
    }

    contentItem: Label {
        text: chip.text
        font.pixelSize: 14
        font.bold: chip.selected
        color: chip.selected ? Colors.teal800 : Colors.grey800
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
