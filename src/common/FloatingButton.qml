import QtQuick
import QtQuick.Controls
import Velora

// A Material 3 extended floating action button: a symbol and a label in white on the brand
// colour, 56 high with large corners, raised to the third level above the page it floats on.
Button {
    id: button

    property string glyph

    focusPolicy: Qt.StrongFocus
    topInset: 0
    bottomInset: 0
    leftInset: 0
    rightInset: 0
    leftPadding: 16
    rightPadding: 20
    font.family: MyApp.fontFamily
    font.pixelSize: 14
    font.weight: Font.Medium
    font.capitalization: Font.MixedCase
    Accessible.name: text
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    contentItem: Row {
        spacing: 12

        Text {
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: button.glyph
            font.family: MyApp.iconFontFamily
            font.pixelSize: 24
            color: "white"
            Accessible.ignored: true
        }

        Text {
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: button.text
            font: button.font
            color: "white"
            Accessible.ignored: true
        }
    }

    background: Rectangle {
        implicitWidth: 56
        implicitHeight: 56
        radius: Theme.cornerLarge
        color: MyApp.brandColor
        border.width: button.visualFocus ? 2 : 0
        border.color: Theme.onSurface

        ElevationShadow {
            level: 3
        }

        StateLayer {
            tint: "white"
            hovered: button.hovered
            pressed: button.down
        }
    }
}
