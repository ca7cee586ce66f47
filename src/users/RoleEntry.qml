import QtQuick
import Velora

// A role as the drop-downs show it: its symbol in its colour, then its value.
Row {
    id: entry

    property string role
    property string symbol
    property color symbolColor

    spacing: 12

    Text {
        anchors.verticalCenter: parent.verticalCenter
        textFormat: Text.PlainText
        text: entry.symbol
        font.family: MyApp.iconFontFamily
        font.pixelSize: 22
        color: entry.symbolColor
    }

    Text {
        anchors.verticalCenter: parent.verticalCenter
        textFormat: Text.PlainText
        text: entry.role
        font.pixelSize: 16
        color: Theme.onSurface
    }
}
