import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A dialog's text button in its colour; Enter presses it as Space does.
Button {
    id: button

    property color color

    flat: true
    font.capitalization: Font.MixedCase
    font.weight: Font.Medium
    Material.foreground: button.color
    Accessible.name: text
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
}
