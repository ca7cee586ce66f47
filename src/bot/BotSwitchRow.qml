import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velora

// A response type: its title, a smaller line saying what it covers, and its switch. A click
// anywhere on the row flips it, as do Space, Enter and Return on the focused switch.
RowLayout {
    id: row

    property string title
    property string subtitle
    property bool switchedOn

    // The new position, already shown.
    signal flipped(bool switchedOn)

    Layout.fillWidth: true
    Layout.topMargin: 4
    Layout.bottomMargin: 4
    spacing: 12

    TapHandler {
        onTapped: toggle.flip()
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2

        Label {
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: row.title
            font.pixelSize: 16
            color: Theme.onSurface
            wrapMode: Text.Wrap
            Accessible.ignored: true
        }

        Label {
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: row.subtitle
            font.pixelSize: 13
            color: Theme.onSurfaceVariant
            wrapMode: Text.Wrap
            Accessible.ignored: true
        }
    }

    ToggleSwitch {
        id: toggle

        objectName: "switch"
        checked: row.switchedOn
        Accessible.name: row.title
        Accessible.description: row.subtitle
        onToggled: row.flipped(checked)
    }
}
