import QtQuick
import QtQuick.Controls
import Velora

// The notification's text: an outlined box of three lines with a message symbol, its label on
// the border, a hint while empty and the check's message under it. Tab leaves the field, as in
// every other field of the form; Enter starts a new line.
FocusScope {
    id: field

    property alias text: area.text
    property string label
    property string hint
    property string errorText
    readonly property bool hasError: errorText.length > 0

    implicitWidth: 280
    implicitHeight: box.height + (hasError ? errorLabel.implicitHeight + 4 : 0)
    activeFocusOnTab: true

    Rectangle {
        id: box

        width: parent.width
        height: Math.max(3 * 22 + 28, area.implicitHeight + 16)
        radius: 12
        color: "transparent"
        border.width: area.activeFocus ? 2 : 1
        border.color: field.hasError ? Theme.error : (area.activeFocus ? MyApp.brandColor : Theme.outline)

        Text {
            id: leading

            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.top: parent.top
            anchors.topMargin: 16
            text: Icons.message
            font.family: MyApp.iconFontFamily
            font.pixelSize: 24
            color: field.hasError ? Theme.error : Theme.onSurfaceVariant
            Accessible.ignored: true
        }

        TextArea {
            id: area

            objectName: "input"
            anchors.left: leading.right
            anchors.leftMargin: 4
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.top: parent.top
            anchors.topMargin: 4
            focus: true
            wrapMode: TextEdit.Wrap
            font.pixelSize: 16
            placeholderText: field.hint
            selectByMouse: true
            background: null
            Accessible.role: Accessible.EditableText
            Accessible.name: field.label
            Accessible.description: field.errorText
            Accessible.multiLine: true
            Keys.onTabPressed: event => {
                event.accepted = true
                area.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
            }
            Keys.onBacktabPressed: event => {
                event.accepted = true
                area.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
            }
        }

        Rectangle {
            x: 12
            y: -height / 2
            width: labelText.implicitWidth + 8
            height: labelText.implicitHeight
            color: Theme.surface

            Text {
                id: labelText

                anchors.centerIn: parent
                textFormat: Text.PlainText
                text: field.label
                font.pixelSize: 12
                color: field.hasError ? Theme.error : (area.activeFocus ? MyApp.brandColor : Theme.onSurfaceVariant)
                Accessible.ignored: true
            }
        }
    }

    FieldMessage {
        id: errorLabel

        anchors.top: box.bottom
        anchors.topMargin: 4
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.right: parent.right
        text: field.errorText
    }
}
