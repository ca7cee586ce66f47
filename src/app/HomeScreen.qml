import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velora

// The signed-in frame: title bar with the user's name and logout, the eight sections in a
// rail (wide) or a bottom bar (narrow), and the chosen section. The section's Loader is the
// same item in both layouts, so crossing the breakpoint keeps the section as it is.
Item {
    id: home

    // Snack messages rise above the bottom bar, so that it stays usable while they show.
    readonly property real snackClearance: bottomBar.visible ? bottomBar.height : 0

    signal loggedOut

    objectName: "homeScreen"

    HomeScreenState {
        id: state
        windowWidth: home.width
        onLoggedOut: home.loggedOut()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ToolBar {
            id: titleBar

            objectName: "titleBar"
            Layout.fillWidth: true
            implicitHeight: 64
            Material.background: MyApp.brandColor
            Material.foreground: "white"
            Material.elevation: 0

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 4
                spacing: 0

                Label {
                    Layout.fillWidth: true
                    text: "Velora Admin"
                    color: "white"
                    font.pixelSize: 22
                    elide: Text.ElideRight
                    Accessible.role: Accessible.Heading
                }

                LiveIndicator {
                    Layout.rightMargin: 16
                    Layout.alignment: Qt.AlignVCenter
                    Layout.maximumWidth: 220
                }

                Label {
                    objectName: "userName"
                    visible: state.wideLayout
                    Layout.rightMargin: 16
                    Layout.alignment: Qt.AlignVCenter
                    text: AuthService.userName
                    color: "white"
                    font.pixelSize: 14
                    font.weight: Font.Medium
                }

                ToolButton {
                    objectName: "menuButton"
                    implicitWidth: 48
                    implicitHeight: 48
                    text: Icons.moreVert
                    font.family: MyApp.iconFontFamily
                    font.pixelSize: 24
                    focusPolicy: Qt.StrongFocus
                    Accessible.name: "Más opciones"
                    ToolTip.visible: hovered
                    ToolTip.text: "Más opciones"
                    onClicked: titleMenu.open()

                    Menu {
                        id: titleMenu

                        objectName: "titleMenu"
                        x: parent.width - width
                        y: parent.height
                        width: 300
                        Material.accent: MyApp.brandColor

                        MenuItem {
                            objectName: "notificationsToggle"
                            text: "Avisar de pedidos nuevos"
                            checkable: true
                            checked: PendingOrders.notificationsEnabled
                            Accessible.name: text
                            onToggled: PendingOrders.notificationsEnabled = checked
                        }
                    }
                }

                ToolButton {
                    objectName: "logoutButton"
                    implicitWidth: 48
                    implicitHeight: 48
                    text: Icons.logout
                    font.family: MyApp.iconFontFamily
                    font.pixelSize: 24
                    focusPolicy: Qt.StrongFocus
                    Accessible.name: "Cerrar sesión"
                    ToolTip.visible: hovered
                    ToolTip.text: "Cerrar sesión"
                    onClicked: logoutDialog.open()
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            NavigationRail {
                objectName: "navigationRail"
                visible: state.wideLayout
                Layout.fillHeight: true
                sections: state.sections
                currentIndex: state.selectedIndex
                badgeIndex: state.ordersIndex
                badgeCount: PendingOrders.count
                onChosen: index => state.select(index)
            }

            Rectangle {
                Layout.fillHeight: true
                implicitWidth: 1
                color: Theme.outlineVariant
            }

            Loader {
                id: section

                objectName: "sectionLoader"
                Layout.fillWidth: true
                Layout.fillHeight: true
                source: state.sectionUrl
                focus: true
            }
        }

        BottomNavigationBar {
            id: bottomBar

            objectName: "bottomBar"
            visible: !state.wideLayout
            Layout.fillWidth: true
            sections: state.sections
            currentIndex: state.selectedIndex
            badgeIndex: state.ordersIndex
            badgeCount: PendingOrders.count
            onChosen: index => state.select(index)
        }
    }

    // A click on a new order's notification brings the window forward; the state shows the
    // orders section, which opens the order.
    Connections {
        target: PendingOrders

        function onOrderRequested() {
            home.Window.window?.raise()
            home.Window.window?.requestActivate()
        }
    }

    LogoutDialog {
        id: logoutDialog

        objectName: "logoutDialog"
        onAnswered: answer => state.answerLogout(answer)
    }
}
