import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velora

// A filled button with a Material Icons glyph before its text, in the colour of what it does.
// Space, Enter and Return press it once it has the keyboard focus.
Button {
    id: button

    property string glyph
    property color fill: MyApp.brandColor

    focusPolicy: Qt.StrongFocus
    Material.background: fill
    Material.foreground: "white"
    Accessible.name: text
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    // Centred, as a Material button's label is, when the button is wider than its content.
    contentItem: Item {
        implicitWidth: children[0].implicitWidth
        implicitHeight: children[0].implicitHeight

        Row {
            anchors.centerIn: parent
            spacing: 8

            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: button.glyph
                font.family: MyApp.iconFontFamily
                font.pixelSize: 18
                color: button.enabled ? "white" : Colors.grey600
            }

            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                font.family: MyApp.fontFamily
                font.pixelSize: 14
                font.weight: Font.Medium
                color: button.enabled ? "white" : Colors.grey600
            }
        }
    }
}
