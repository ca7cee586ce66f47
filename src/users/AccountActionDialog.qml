pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velora

// The users list's dialog: a question, the new password or the new role, with "Cancelar" and
// the confirm button. It follows its AccountActionDialogState: opens and closes with it, and
// reports the buttons to it. Escape or a click beside it counts as "Cancelar".
Dialog {
    id: dialog

    required property AccountActionDialogState dialogState
    readonly property int kind: dialogState.kind

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(420, parent ? parent.width - 48 : 420)
    modal: true
    focus: true
    padding: 24
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: if (dialog.dialogState.open)
        dialog.dialogState.dismiss()
    onOpened: {
        roleBox.currentIndex = dialog.dialogState.roleIndex
        if (dialog.kind === AccountActionDialogState.Password)
            passwordField.forceActiveFocus()
        else if (dialog.kind === AccountActionDialogState.Role)
            roleBox.forceActiveFocus()
        else
            cancelButton.forceActiveFocus()
    }

    Connections {
        target: dialog.dialogState

        function onOpenChanged() {
            if (dialog.dialogState.open)
                dialog.open()
            else
                dialog.close()
        }

        // The drop-down sets its own index when used, which ends any binding to it.
        function onRoleIndexChanged() {
            roleBox.currentIndex = dialog.dialogState.roleIndex
        }
    }

    background: DialogSurface {}
    // The fields' floating labels sit on the dialog's surface.
    Material.background: Theme.surfaceContainerHigh

    header: Label {
        objectName: "accountDialogTitle"
        textFormat: Text.PlainText
        text: dialog.dialogState.title
        font.pixelSize: 22
        color: Theme.onSurface
        wrapMode: Text.Wrap
        leftPadding: 24
        rightPadding: 24
        topPadding: 24
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 0
        Accessible.role: Accessible.Dialog
        Accessible.name: dialog.dialogState.title

        Label {
            objectName: "accountDialogText"
            Layout.fillWidth: true
            visible: dialog.kind === AccountActionDialogState.Confirm
            textFormat: Text.PlainText
            text: dialog.dialogState.text
            font.pixelSize: 14
            color: Theme.onSurfaceVariant
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        OutlinedTextField {
            id: passwordField

            objectName: "newPasswordField"
            Layout.fillWidth: true
            Layout.topMargin: 8
            visible: dialog.kind === AccountActionDialogState.Password
            label: "Nueva contraseña"
            hint: "Mínimo 6 caracteres"
            leadingIcon: Icons.lock
            echoMode: TextInput.Password
            inputMethodHints: Qt.ImhHiddenText | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
            text: dialog.dialogState.password
            onTextChanged: dialog.dialogState.password = text
        }

        DropDown {
            id: roleBox

            objectName: "roleBox"
            Layout.fillWidth: true
            visible: dialog.kind === AccountActionDialogState.Role
            model: dialog.dialogState.roles
            displayText: currentIndex < 0 ? "" : currentText
            Accessible.name: "Rol"
            Accessible.description: displayText
            onActivated: index => dialog.dialogState.chooseRole(index)
        }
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

                objectName: "accountCancelButton"
                text: "Cancelar"
                color: MyApp.brandColor
                onClicked: dialog.dialogState.dismiss()
            }

            TextButton {
                objectName: "accountConfirmButton"
                text: dialog.dialogState.confirmText
                color: dialog.dialogState.confirmColor
                onClicked: dialog.dialogState.confirm()
            }
        }
    }
}
