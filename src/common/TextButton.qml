import QtQuick
import QtQuick.Controls
import Velora

// A Material 3 text button, the low-emphasis action of dialogs: the label in its colour on no
// container, a pill-shaped state layer. Enter presses it as Space does.
Button {
    id: button

    property color color: MyApp.brandColor

    focusPolicy: Qt.StrongFocus
    topInset: 0
    bottomInset: 0
    leftInset: 0
    rightInset: 0
    leftPadding: 12
    rightPadding: 12
    topPadding: 10
    bottomPadding: 10
    font.family: MyApp.fontFamily
    font.pixelSize: 14
    font.weight: Font.Medium
    font.capitalization: Font.MixedCase
    Accessible.name: text
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    contentItem: Text {
        textFormat: Text.PlainText
        text: button.text
        font: button.font
        color: button.enabled ? button.color : Theme.disabledContent
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        Accessible.ignored: true
    }

    background: Rectangle {
        implicitWidth: 48
        implicitHeight: Theme.buttonHeight
        radius: height / 2
        color: "transparent"
        border.width: button.visualFocus ? 2 : 0
        border.color: button.color

        StateLayer {
            tint: button.color
            hovered: button.hovered && button.enabled
            pressed: button.down
        }
    }
}
