import QtQuick
import QtQuick.Controls
import Velora

// One stage chip above the deliveries: light teal with a bold label when selected, grey with a
// normal label otherwise. Tapping it, selected or not, chooses its stage and reloads.
AbstractButton {
    id: chip

    property bool selected: false

    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    checkable: false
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
        color: chip.selected ? Colors.teal100 : (chip.hovered ? Theme.surfaceContainerHigh : Colors.grey200)
        border.width: chip.visualFocus ? 2 : 1
        border.color: chip.visualFocus ? MyApp.brandColor : (chip.selected ? Colors.teal200 : Theme.outlineVariant)
    }

    contentItem: Label {
        text: chip.text
        font.pixelSize: 14
        font.bold: chip.selected
        color: chip.selected ? Colors.teal900 : Theme.onSurfaceVariant
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
