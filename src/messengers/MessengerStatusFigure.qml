import QtQuick
import QtQuick.Layouts
import Velora

// One figure of a report card: its emoji, its value and what it counts, one over the other,
// centred in the width the card gives it (the texts fill it, so that the column can stretch).
ColumnLayout {
    id: figure

    property string emoji
    property string value
    property string label

    spacing: 4

    Text {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        textFormat: Text.PlainText
        text: figure.emoji
        font.pixelSize: 24
        Accessible.ignored: true
    }

    Text {
        objectName: "value"
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        textFormat: Text.PlainText
        text: figure.value
        font.pixelSize: 16
        font.bold: true
        color: Theme.onSurface
        Accessible.role: Accessible.StaticText
        Accessible.name: figure.label + ": " + text
    }

    Text {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        textFormat: Text.PlainText
        text: figure.label
        font.pixelSize: 12
        color: Colors.grey
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
