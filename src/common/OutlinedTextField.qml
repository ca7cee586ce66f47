import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velora

// A Material 3 outlined text field: floating label, a hint shown while the label floats over an
// empty field, a leading symbol, an optional trailing button, the error message under the field.
// Enter only reports `accepted`: a form decides whether it submits.
FocusScope {
    id: field

    property alias text: input.text
    property string label
    // The hint inside the empty field: always without a label, else once the label has risen.
    property string hint
    property string leadingIcon
    property string trailingIcon
    property string trailingLabel // accessible name of the trailing button
    property string errorText
    property alias echoMode: input.echoMode
    property alias inputMethodHints: input.inputMethodHints
    property alias input: input
    readonly property bool hasError: errorText.length > 0
    readonly property string accessibleName: label.length > 0 ? label : hint
    readonly property bool floating: input.activeFocus || input.text.length > 0
    readonly property color accent: hasError ? Theme.error : (input.activeFocus ? MyApp.brandColor : Theme.onSurfaceVariant)

    signal trailingClicked
    signal accepted

    implicitWidth: 280
    implicitHeight: box.height + (hasError ? errorLabel.implicitHeight + 4 : 0)

    Rectangle {
        id: box

        width: parent.width
        height: 56
        radius: 12
        color: "transparent"
        border.width: input.activeFocus ? 2 : 1
        border.color: field.hasError ? Theme.error : (input.activeFocus ? MyApp.brandColor : Theme.outline)

        Text {
            id: leading

            visible: field.leadingIcon.length > 0
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: field.leadingIcon
            font.family: MyApp.iconFontFamily
            font.pixelSize: 24
            color: field.hasError ? Theme.error : Theme.onSurfaceVariant
        }

        TextInput {
            id: input

            objectName: "input"
            anchors.left: leading.visible ? leading.right : parent.left
            anchors.leftMargin: leading.visible ? 12 : 16
            anchors.right: trailing.visible ? trailing.left : parent.right
            anchors.rightMargin: trailing.visible ? 4 : 16
            anchors.verticalCenter: parent.verticalCenter
            focus: true
            // The input, not the scope around it, takes part in the Tab chain: Shift+Tab from
            // the trailing button comes back here (the chain passes over a scope it is inside).
            activeFocusOnTab: true
            font.pixelSize: 16
            color: Theme.onSurface
            selectionColor: Qt.rgba(0.07, 0.55, 0.49, 0.35)
            selectByMouse: true
            clip: true
            passwordCharacter: "•"
            // A field that hides its text reads as its bullets and says it is a password field
            // by itself (QuickItemAccessible): marked here as one, Qt would drop its name.
            Accessible.role: Accessible.EditableText
            Accessible.name: field.accessibleName
            Accessible.description: field.hasError ? field.errorText : field.hint
            onAccepted: field.accepted()
        }

        Text {
            objectName: "hintText"
            visible: field.hint.length > 0 && input.text.length === 0
                     && (input.activeFocus || field.label.length === 0)
            anchors.left: input.left
            anchors.right: input.right
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: field.hint
            font.pixelSize: 16
            color: Theme.onSurfaceVariant
            opacity: 0.7
            elide: Text.ElideRight
            Accessible.ignored: true
        }

        // Sits on the border when the field holds text or focus, inside it otherwise.
        Rectangle {
            visible: field.label.length > 0
            x: field.floating ? 12 : input.x - 4
            y: field.floating ? -height / 2 : (box.height - height) / 2
            width: labelText.implicitWidth + 8
            height: labelText.implicitHeight
            // Cut out of the border in the colour of what lies behind the field: the page, or
            // the surface of a dialog, which sets Material.background for its content.
            color: field.floating ? field.Material.background : "transparent"

            Behavior on y {
                NumberAnimation {
                    duration: 120
                }
            }

            Text {
                id: labelText

                anchors.centerIn: parent
                textFormat: Text.PlainText
                text: field.label
                font.pixelSize: field.floating ? 12 : 16
                color: field.floating ? field.accent : Theme.onSurfaceVariant
                // The input carries it as its name.
                Accessible.ignored: true
            }
        }

        IconButton {
            id: trailing

            objectName: "trailingButton"
            visible: field.trailingIcon.length > 0
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            width: 48
            height: 48
            text: field.trailingIcon
            Material.foreground: Theme.onSurfaceVariant
            label: field.trailingLabel
            onClicked: field.trailingClicked()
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
