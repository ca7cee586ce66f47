pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velora

// The numbers of one list, in the list's colour: each in a tinted box, with a bin button
// that removes it.
BotCard {
    id: card

    property var numbers: []
    property color colour
    // The list named in the bin buttons' tooltips ("lista blanca").
    property string listName

    signal removeRequested(string number)

    titleSize: 16
    gap: 12

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 8

        Repeater {
            model: card.numbers

            RowLayout {
                id: entry

                required property string modelData

                objectName: "phoneRow"
                Layout.fillWidth: true
                spacing: 8

                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: number.implicitHeight + 24
                    radius: 8
                    color: Qt.rgba(card.colour.r, card.colour.g, card.colour.b, 0.1)

                    Label {
                        id: number

                        objectName: "phoneNumber"
                        anchors.fill: parent
                        anchors.margins: 12
                        verticalAlignment: Text.AlignVCenter
                        textFormat: Text.PlainText
                        text: entry.modelData
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        color: card.colour
                        elide: Text.ElideRight
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }

                IconButton {
                    objectName: "deleteButton"
                    text: Icons.deleteIcon
                    Material.foreground: card.colour
                    label: "Eliminar de la " + card.listName
                    Accessible.name: "Eliminar " + entry.modelData + " de la " + card.listName
                    onClicked: card.removeRequested(entry.modelData)
                }
            }
        }
    }
}
