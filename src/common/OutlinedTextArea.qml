import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velora

// The multi-line sibling of OutlinedTextField: a box `lines` lines tall that scrolls beyond
// them, the label on its border once it holds text or focus, the hint inside the empty box and
// the error message under it. Enter starts a new line; Tab moves on.
FocusScope {
    id: field

    property alias text: area.text
    property string label
    property string hint
    property string errorText
    property int lines: 5
    property alias area: area
    readonly property bool hasError: errorText.length > 0
    readonly property bool floating: area.activeFocus || area.text.length > 0
    readonly property color accent: hasError ? Theme.error : (area.activeFocus ? MyApp.brandColor : Theme.onSurfaceVariant)

    implicitWidth: 280
    implicitHeight: box.height + (hasError ? errorLabel.implicitHeight + 4 : 0)
    activeFocusOnTab: true

    FontMetrics {
        id: metrics

        font: area.font
    }

    Rectangle {
        id: box

        width: parent.width
        height: Math.ceil(metrics.lineSpacing * field.lines) + 32
        radius: 12
        color: "transparent"
        border.width: area.activeFocus ? 2 : 1
        border.color: field.hasError ? Theme.error : (area.activeFocus ? MyApp.brandColor : Theme.outline)

        ScrollView {
            id: scroller

            // Focus given to the field goes on through the view to the text.
            focus: true
            anchors.fill: parent
            anchors.topMargin: 4
            anchors.bottomMargin: 4

            TextArea {
                id: area

                objectName: "input"
                focus: true
                topPadding: 12
                bottomPadding: 12
                leftPadding: 16
                rightPadding: 16
                background: null
                font.pixelSize: 16
                color: Theme.onSurface
                selectionColor: Qt.rgba(0.07, 0.55, 0.49, 0.35)
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                placeholderText: field.floating || field.label.length === 0 ? field.hint : ""
                placeholderTextColor: Theme.onSurfaceVariant
                // Tab moves on, as in every other field, instead of typing a tab.
                Keys.onTabPressed: area.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                Keys.onBacktabPressed: area.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                Accessible.role: Accessible.EditableText
                Accessible.name: field.label.length > 0 ? field.label : field.hint
                Accessible.description: field.hasError ? field.errorText : field.hint
                Accessible.multiLine: true
            }
        }

        // Sits on the border when the box holds text or focus, inside it otherwise.
        Rectangle {
            visible: field.label.length > 0
            x: 12
            y: field.floating ? -height / 2 : 16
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
