pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velora

// One account in the users list: avatar, name with the "Deshabilitado" badge, e-mail, phone and
// role, and the menu of its actions. The card only reports the entry chosen; the list decides.
Rectangle {
    id: card

    property userAccount account

    signal editRoleChosen
    signal editPasswordChosen
    signal toggleStatusChosen
    signal deleteChosen

    // Opens the actions' menu: the menu button, or Enter, Space or the menu key on the card.
    function openMenu() {
        menu.open()
    }

    implicitHeight: content.implicitHeight + 32
    radius: 12
    color: "white"
    border.width: activeFocus ? 2 : 1
    border.color: activeFocus ? MyApp.brandColor : Colors.grey200
    // Reached as the list's current card; Enter, Space or the menu key open its actions.
    Keys.onReturnPressed: openMenu()
    Keys.onEnterPressed: openMenu()
    Keys.onSpacePressed: openMenu()
    Keys.onMenuPressed: openMenu()
    Accessible.role: Accessible.ListItem
    Accessible.name: name.text + (account.isDisabled ? ", Deshabilitado" : "") + ", " + email.text + ", "
                     + phone.text + ", " + role.text

    RowLayout {
        id: content

        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.topMargin: 16
        anchors.bottomMargin: 16
        anchors.rightMargin: 4
        spacing: 16

        Rectangle {
            objectName: "avatar"
            Layout.alignment: Qt.AlignTop
            implicitWidth: 44
            implicitHeight: 44
            radius: 22
            color: card.account.isDisabled ? Colors.grey200 : Colors.teal100

            Text {
                anchors.centerIn: parent
                text: Icons.person
                font.family: MyApp.iconFontFamily
                font.pixelSize: 26
                color: card.account.isDisabled ? Colors.grey : Colors.teal800
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4

            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                Label {
                    id: name

                    objectName: "userName"
                    Layout.fillWidth: implicitWidth > parent.width - badge.width
                    textFormat: Text.PlainText
                    text: card.account.name
                    font.pixelSize: 16
                    font.bold: true
                    elide: Text.ElideRight
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                Label {
                    id: badge

                    objectName: "disabledBadge"
                    visible: card.account.isDisabled
                    text: "Deshabilitado"
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: Colors.red700
                    leftPadding: 8
                    rightPadding: 8
                    topPadding: 2
                    bottomPadding: 2
                    background: Rectangle {
                        radius: 10
                        color: Colors.red50
                    }
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                Item {
                    Layout.fillWidth: true
                }
            }

            Label {
                id: email

                objectName: "userEmail"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: "Email: " + card.account.email
                font.pixelSize: 14
                color: Colors.grey700
                elide: Text.ElideRight
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Label {
                id: phone

                objectName: "userPhone"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: "Teléfono: " + card.account.phone
                font.pixelSize: 14
                color: Colors.grey700
                elide: Text.ElideRight
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Label {
                id: role

                objectName: "userRole"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: "Rol: " + card.account.role
                font.pixelSize: 14
                font.weight: Font.Medium
                color: Colors.teal700
                elide: Text.ElideRight
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        IconButton {
            id: menuButton

            objectName: "menuButton"
            Layout.alignment: Qt.AlignVCenter
            text: Icons.moreVert
            Material.foreground: Colors.grey700
            // The keyboard opens the menu from the card itself: one stop per card.
            focusPolicy: Qt.NoFocus
            label: "Acciones"
            Accessible.name: "Acciones de " + card.account.name
            // The pointer stays on the button while its menu is open; the hint would sit over it.
            hintShown: !menu.visible
            onClicked: card.openMenu()

            UserMenu {
                id: menu

                objectName: "userMenu"
                // Opens leftwards from the button, which sits at the card's right edge.
                x: menuButton.width - width
                y: menuButton.height
                disabled: card.account.isDisabled
                onEditRoleChosen: card.editRoleChosen()
                onEditPasswordChosen: card.editPasswordChosen()
                onToggleStatusChosen: card.toggleStatusChosen()
                onDeleteChosen: card.deleteChosen()
            }
        }
    }
}
