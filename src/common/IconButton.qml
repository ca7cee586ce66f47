import QtQuick
import QtQuick.Controls
import Velora

// A button that is one Material Icons symbol. Readers call it by what it does, `label`, which
// its hint shows under the pointer too; Space, Enter and Return press it once it has the
// keyboard focus.
ToolButton {
    // What it does: the accessible name and the hint.
    property string label
    // False while the hint would sit over what the button opened.
    property bool hintShown: true

    implicitWidth: 48
    implicitHeight: 48
    font.family: MyApp.iconFontFamily
    font.pixelSize: 24
    focusPolicy: Qt.StrongFocus
    Accessible.name: label
    ToolTip.visible: hovered && hintShown && label.length > 0
    ToolTip.text: label
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
}
