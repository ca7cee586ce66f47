import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velora

// "Cerrar Sesión?" with "Cancelar" and "Salir". Closing it any other way (Escape, a click
// beside it) gives no answer at all.
Dialog {
    id: dialog

    signal answered(int answer)

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(400, parent ? parent.width - 48 : 400)
    modal: true
    focus: true
    padding: 24
    topPadding: 24
    bottomPadding: 24
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: if (!chosen)
        answered(HomeScreenState.Dismissed)
    onOpened: {
        chosen = false
        cancelButton.forceActiveFocus()
    }

    property bool chosen: false

    function choose(answer) {
        chosen = true
        close()
        answered(answer)
    }

    background: DialogSurface {}

    header: Label {
        text: "Cerrar Sesión"
        font.pixelSize: 24
        color: Theme.onSurface
        leftPadding: 24
        rightPadding: 24
        topPadding: 24
        Accessible.role: Accessible.Heading
    }

    contentItem: Label {
        text: "¿Estás seguro que deseas cerrar sesión?"
        font.pixelSize: 14
        color: Theme.onSurfaceVariant
        wrapMode: Text.Wrap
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

                objectName: "cancelButton"
                text: "Cancelar"
                onClicked: dialog.choose(HomeScreenState.Cancel)
            }

            TextButton {
                objectName: "confirmButton"
                text: "Salir"
                onClicked: dialog.choose(HomeScreenState.Confirm)
            }
        }
    }
}
