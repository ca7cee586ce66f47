import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velora

// One counter: a small coloured title above a large bold number in the same colour, on a
// background tinted with it.
Rectangle {
    id: stat

    property string title
    property int value: 0
    property color accent: Colors.blue

    implicitHeight: content.implicitHeight + 24
    radius: 12
    color: Qt.rgba(accent.r, accent.g, accent.b, 0.1)
    border.width: 1
    border.color: Qt.rgba(accent.r, accent.g, accent.b, 0.3)
    Accessible.role: Accessible.StaticText
    Accessible.name: title + ": " + value

    ColumnLayout {
        id: content

        anchors.centerIn: parent
        spacing: 2

        Label {
            objectName: "statTitle"
            Layout.alignment: Qt.AlignHCenter
            textFormat: Text.PlainText
            text: stat.title
            font.pixelSize: 12
            color: stat.accent
        }

        Label {
            objectName: "statValue"
            Layout.alignment: Qt.AlignHCenter
            textFormat: Text.PlainText
            text: stat.value
            font.pixelSize: 24
            font.bold: true
            color: stat.accent
        }
    }
}
