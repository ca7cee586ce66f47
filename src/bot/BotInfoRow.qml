import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velora

// One line of the status card: what it is on the left, its value in bold on the right.
RowLayout {
    id: row

    property string label
    property string value

    Layout.fillWidth: true
    Layout.topMargin: 4
    Layout.bottomMargin: 4
    spacing: 12

    Label {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        text: row.label
        font.pixelSize: 14
        color: Theme.onSurface
        elide: Text.ElideRight
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Label {
        objectName: "infoValue"
        textFormat: Text.PlainText
        text: row.value
        font.pixelSize: 14
        font.bold: true
        color: Theme.onSurface
        Accessible.role: Accessible.StaticText
        Accessible.name: row.label + ": " + text
    }
}
