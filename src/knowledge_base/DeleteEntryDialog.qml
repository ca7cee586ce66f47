import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velora

// "Eliminar entrada": the question before an entry is deleted. Only "Eliminar" answers yes;
// "Cancelar", Escape or a click beside the dialog send nothing.
Dialog {
    id: dialog

    // The entry the question is about.
    property string entryId

    signal confirmed(string entryId)

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(400, parent ? parent.width - 48 : 400)
    modal: true
    focus: true
    padding: 24
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onOpened: cancelButton.forceActiveFocus()

    function ask(id) {
        entryId = id
        open()
    }

    background: DialogSurface {}

    header: Label {
        text: "Eliminar entrada"
        font.pixelSize: 24
        color: Theme.onSurface
        leftPadding: 24
        rightPadding: 24
        topPadding: 24
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    contentItem: Label {
        text: "¿Estás seguro que deseas eliminar esta entrada?"
        font.pixelSize: 14
        color: Theme.onSurfaceVariant
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    footer: Item {
        implicitHeight: buttons.implicitHeight + 24

        RowLayout {
            id: buttons

            anchors.right: parent.right
            anchors.top: parent.top
            anchors.rightMargin: 24
            spacing: 8

            TextButton {
                id: cancelButton

                objectName: "cancelDeleteButton"
                text: "Cancelar"
                onClicked: dialog.close()
            }

            TextButton {
                objectName: "confirmDeleteButton"
                text: "Eliminar"
                color: Colors.red
                onClicked: {
                    dialog.close()
                    dialog.confirmed(dialog.entryId)
                }
            }
        }
    }
}
