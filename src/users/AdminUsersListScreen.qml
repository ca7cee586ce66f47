pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velora

// The users section ("Usuarios"): its title bar with refresh, then the spinner, the failure with
// "Reintentar", "No hay usuarios registrados" or one card per account; the floating "Nuevo
// usuario" opens the create page over the whole window. What to load, ask and say is
// AdminUsersListScreenState's; this file lays it out.
Item {
    id: screen

    // What the section may use of the console, handed over by whoever shows it.
    required property SectionContext context

    objectName: "AdminUsersListScreen"
    Accessible.role: Accessible.Pane
    Accessible.name: "Gestión de Usuarios"

    // Over the whole window, above the shell's title bar and navigation but beneath the snack
    // messages, which must stay readable over it: in the application window that is its content
    // item, where the snack bar sits higher; elsewhere, the outermost item of the window's scene.
    function openCreatePage() {
        let layer = screen.ApplicationWindow.contentItem
        if (!layer) {
            layer = screen
            while (layer.parent && layer.parent !== screen.Window.contentItem)
                layer = layer.parent
        }
        createPage.parent = layer
        createPage.setSource("AdminCreateUserScreen.qml", { context: screen.context })
        createPage.active = true
    }

    function closeCreatePage() {
        if (!createPage.active)
            return
        createPage.active = false
        newUserButton.forceActiveFocus()
        users.createPageClosed()
    }

    AdminUsersListScreenState {
        id: users

        objectName: "usersState"
        context: screen.context
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            objectName: "titleBar"
            Layout.fillWidth: true
            implicitHeight: 56
            color: MyApp.brandColor

            Label {
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 2 * 56)
                text: "Gestión de Usuarios"
                color: "white"
                font.pixelSize: 20
                font.weight: Font.Medium
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignHCenter
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            IconButton {
                objectName: "refreshButton"
                anchors.right: parent.right
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                enabled: !users.loading
                text: Icons.refresh
                Material.foreground: "white"
                opacity: enabled ? 1 : 0.5
                label: "Actualizar"
                onClicked: users.fetchUsers()
            }
        }

        SectionListBody {
            id: body

            Layout.fillWidth: true
            Layout.fillHeight: true
            loading: users.loading
            model: users.users
            listName: "usersList"
            accessibleName: "Usuarios"
            spacing: 12
            topMargin: 16
            pullToRefresh: true
            // With no card to show: "No hay usuarios registrados" when the reply held no account;
            // nothing when every account was an admin's, or when the failure view shows instead.
            emptyText: users.failureText.length === 0 && !users.hasAccounts ? "No hay usuarios registrados" : ""
            onRefresh: users.fetchUsers()
            // Room for the floating button under the last card.
            list.bottomMargin: 96

            delegate: UserCard {
                id: card

                required property var model

                x: 16
                width: ListView.view.width - 32
                account: model.account
                onEditRoleChosen: users.editUserRole(card.account.id, card.account.role)
                onEditPasswordChosen: users.editUserPassword(card.account.id)
                onToggleStatusChosen: users.toggleUserStatus(card.account.id, card.account.isDisabled)
                onDeleteChosen: users.deleteUser(card.account.id)
            }
        }
    }

    // A failed load, in place of the body until the next load starts.
    ColumnLayout {
        objectName: "failureView"
        x: body.x + (body.width - width) / 2
        y: body.y + (body.height - height) / 2
        width: Math.min(480, body.width - 48)
        visible: !users.loading && users.failureText.length > 0
        spacing: 16

        Text {
            Layout.alignment: Qt.AlignHCenter
            text: Icons.errorOutline
            font.family: MyApp.iconFontFamily
            font.pixelSize: 64
            color: Colors.red
            Accessible.ignored: true
        }

        Label {
            objectName: "failureText"
            Layout.fillWidth: true
            Layout.maximumWidth: 480
            Layout.alignment: Qt.AlignHCenter
            textFormat: Text.PlainText
            text: users.failureText
            font.pixelSize: 16
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        FilledButton {
            id: retryButton

            objectName: "retryButton"
            Layout.alignment: Qt.AlignHCenter
            text: "Reintentar"
            glyph: Icons.refresh
            glyphSize: 20
            onClicked: users.fetchUsers()
        }
    }

    FloatingButton {
        id: newUserButton

        objectName: "newUserButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        // Above the snack bar while a message shows, and back down after it.
        anchors.bottomMargin: 16 + SnackQueue.barHeight
        text: "Nuevo usuario"
        glyph: Icons.add
        onClicked: screen.openCreatePage()

        Behavior on anchors.bottomMargin {
            NumberAnimation {
                duration: 150
                easing.type: Easing.OutCubic
            }
        }
    }

    AccountActionDialog {
        objectName: "accountDialog"
        dialogState: users.dialog
    }

    // The create page, laid over the window when it opens (openCreatePage).
    Loader {
        id: createPage

        objectName: "createPageLoader"
        anchors.fill: parent
        z: 50
        active: false
        focus: active
    }

    Connections {
        target: createPage.item as AdminCreateUserScreen

        function onBackRequested() {
            screen.closeCreatePage()
        }

        function onFinished() {
            screen.closeCreatePage()
        }
    }
}
