import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velora

// One knowledge base entry: its state, priority and category labels, the keywords, the answer
// cut at three lines, and on the right the on/off switch, edit and delete. The card reports
// the user's choice; the switch goes on showing the stored value until the reloaded entry
// replaces it.
Pane {
    id: card

    // The roles of a KnowledgeBaseListModel row.
    required property knowledgeBaseEntry entry
    required property string stateLabel
    required property string priorityLabel
    required property string keywordsLabel

    signal editRequested
    signal deleteRequested
    signal activeToggled(bool active)

    padding: 16
    bottomInset: 12
    bottomPadding: 16 + bottomInset
    Accessible.role: Accessible.Grouping
    Accessible.name: keywordsLabel

    background: Rectangle {
        radius: 12
        color: "white"
        border.width: 1
        border.color: Colors.grey200
    }

    component Tag: Rectangle {
        id: tag

        property alias text: tagText.text
        property color textColor: "white"

        implicitWidth: tagText.implicitWidth + 16
        implicitHeight: tagText.implicitHeight + 8
        radius: 4

        Text {
            id: tagText

            textFormat: Text.PlainText
            anchors.centerIn: parent
            font.family: MyApp.fontFamily
            font.pixelSize: 10
            font.bold: true
            color: tag.textColor
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    // The pane's one child: it takes the row's implicit size as its own.
    RowLayout {
        width: parent.width
        spacing: 8

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 8

            Flow {
                Layout.fillWidth: true
                spacing: 8

                Tag {
                    objectName: "stateLabel"
                    text: card.stateLabel
                    color: card.entry.active ? Colors.green : Colors.grey
                }

                Tag {
                    objectName: "priorityLabel"
                    text: card.priorityLabel
                    color: Colors.blue100
                    textColor: Colors.blue900
                }

                Tag {
                    objectName: "categoryLabel"
                    visible: card.entry.hasCategory
                    text: card.entry.category
                    color: Colors.purple100
                    textColor: Colors.purple900
                }
            }

            Label {
                objectName: "keywordsText"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: card.keywordsLabel
                font.pixelSize: 16
                font.bold: true
                wrapMode: Text.Wrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Label {
                objectName: "answerText"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: card.entry.answer
                font.pixelSize: 14
                color: Colors.grey700
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                Accessible.role: Accessible.StaticText
                Accessible.name: card.entry.answer
            }
        }

        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            spacing: 0

            ToggleSwitch {
                id: activeSwitch

                objectName: "activeSwitch"
                Layout.alignment: Qt.AlignHCenter
                checked: card.entry.active
                Accessible.name: "Activo"
                ToolTip.visible: hovered
                ToolTip.text: "Activo"
                onToggled: card.requestSwitch()
            }

            IconButton {
                objectName: "editButton"
                Layout.alignment: Qt.AlignHCenter
                text: Icons.edit
                Material.foreground: Colors.blue
                label: "Editar"
                onClicked: card.editRequested()
            }

            IconButton {
                objectName: "deleteButton"
                Layout.alignment: Qt.AlignHCenter
                text: Icons.deleteIcon
                Material.foreground: Colors.red
                label: "Eliminar"
                onClicked: card.deleteRequested()
            }
        }
    }

    // The switch asks for the other value and goes back to showing the stored one.
    function requestSwitch() {
        const wanted = activeSwitch.checked
        activeSwitch.checked = Qt.binding(() => card.entry.active)
        card.activeToggled(wanted)
    }
}
