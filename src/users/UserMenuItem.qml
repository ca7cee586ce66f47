import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velora

// An entry of the account menu: its symbol in its colour, then its words.
MenuItem {
    id: item

    property string symbol
    property color symbolColor

    Accessible.name: text
    Keys.onReturnPressed: triggered()
    Keys.onEnterPressed: triggered()

    contentItem: Row {
        spacing: 12

        Text {
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: item.symbol
            font.family: MyApp.iconFontFamily
            font.pixelSize: 22
            color: item.symbolColor
        }

        Text {
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: item.text
            font: item.font
            color: Theme.onSurface
        }
    }
}
