import QtQuick
import QtQuick.Controls
import Velora

// A Material 3 filled button, the console's main action: white label (after an optional
// Material Icons glyph) on the colour of what it does, fully rounded unless a screen gives its
// own corners, flat (no shadow), with the state layer for hover, press and keyboard focus.
// While busy it keeps its colour and shows a spinner in the glyph's place, or in the label's
// when it has no glyph (the label then only keeps the width). Space, Enter and Return press it
// once it has the keyboard focus.
Button {
    id: button

    property string glyph
    property int glyphSize: 18
    property color fill: MyApp.brandColor
    property color labelColor: "white"
    property real radius: height / 2
    property bool busy: false
    // The container while busy, for a screen whose busy button looks disabled.
    property color busyFill: fill
    property color spinnerColor: labelColor
    // The object name of the spinner that shows while busy.
    property string spinnerName: "buttonSpinner"

    readonly property color content: enabled || busy ? labelColor : Theme.disabledContent

    focusPolicy: Qt.StrongFocus
    topInset: 0
    bottomInset: 0
    leftInset: 0
    rightInset: 0
    leftPadding: glyph.length > 0 ? 16 : 24
    rightPadding: 24
    topPadding: 10
    bottomPadding: 10
    font.family: MyApp.fontFamily
    font.pixelSize: 14
    font.weight: Font.Medium
    font.capitalization: Font.MixedCase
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
                visible: button.glyph.length > 0 && !button.busy
                textFormat: Text.PlainText
                text: button.glyph
                font.family: MyApp.iconFontFamily
                font.pixelSize: button.glyphSize
                color: button.content
                Accessible.ignored: true
            }

            LoadingIndicator {
                objectName: button.glyph.length > 0 ? button.spinnerName : ""
                anchors.verticalCenter: parent.verticalCenter
                visible: button.busy && button.glyph.length > 0
                size: 20
                color: button.spinnerColor
            }

            Text {
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: button.text
                font: button.font
                color: button.busy && button.glyph.length === 0 ? "transparent" : button.content
                elide: Text.ElideRight
                Accessible.ignored: true

                LoadingIndicator {
                    objectName: button.glyph.length === 0 ? button.spinnerName : ""
                    anchors.centerIn: parent
                    visible: button.busy && button.glyph.length === 0
                    size: 20
                    color: button.spinnerColor
                }
            }
        }
    }

    background: Rectangle {
        implicitWidth: 64
        implicitHeight: Theme.buttonHeight
        radius: button.radius
        color: button.busy ? button.busyFill : (button.enabled ? button.fill : Theme.disabledContainer)
        opacity: button.busy ? 0.6 : 1
        border.width: button.visualFocus ? 2 : 0
        border.color: Theme.onSurface

        StateLayer {
            tint: button.labelColor
            hovered: button.hovered && button.enabled
            pressed: button.down
        }
    }
}
