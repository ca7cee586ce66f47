import QtQuick
import QtQuick.Controls
import Velora

// The head of the snack queue, at the bottom of the window; the queue decides what and how long.
// It lives on the window's overlay, above every popup there and their dimmed backdrops, so that
// a message raised while a dialog opens is read, not hidden behind it.
Rectangle {
    id: bar

    objectName: "snackBar"
    parent: Overlay.overlay
    z: 1000
    height: Math.max(48, label.implicitHeight + 28)
    color: SnackQueue.showing ? SnackQueue.background : "transparent"
    visible: opacity > 0
    opacity: SnackQueue.showing ? 1 : 0
    Accessible.role: Accessible.AlertMessage
    Accessible.name: SnackQueue.text

    Behavior on opacity {
        NumberAnimation {
            duration: 150
        }
    }

    // What it covers, for the floating buttons that make way for it.
    Binding {
        target: SnackQueue
        property: "barHeight"
        value: SnackQueue.showing ? bar.height : 0
    }

    Text {
        id: label

        objectName: "snackText"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        textFormat: Text.PlainText
        text: SnackQueue.text
        color: "white"
        font.pixelSize: 14
        wrapMode: Text.Wrap
    }
}
