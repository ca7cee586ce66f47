pragma ComponentBehavior: Bound

import QtQuick
import QtQml.Models
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velora

// The signed-in frame: title bar with the user's name and logout, the sections in a rail (wide)
// or a bottom bar (narrow), and the chosen section. The section's Loader is the
// same item in both layouts, so crossing the breakpoint keeps the section as it is.
Item {
    id: home

    // Snack messages rise above the bottom bar, so that it stays usable while they show.
    readonly property real snackClearance: bottomBar.visible ? bottomBar.height : 0
    // The section shown next was chosen with its shortcut.
    property bool chosenByKeyboard: false

    signal loggedOut

    objectName: "homeScreen"

    HomeScreenState {
        id: state
        windowWidth: home.width
        onLoggedOut: home.loggedOut()
        // A destination that held the focus may have gone with the rail or the bar.
        onWideLayoutChanged: focusKeeper.keepAfter(false)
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
                    textFormat: Text.PlainText
                    text: AuthService.userName
                    color: "white"
                    font.pixelSize: 14
                    font.weight: Font.Medium
                }

                IconButton {
                    objectName: "menuButton"
                    text: Icons.moreVert
                    label: "Más opciones"
                    // The pointer stays on the button while what it opened is shown.
                    hintShown: !titleMenu.visible
                    onClicked: titleMenu.open()

                    Menu {
                        id: titleMenu

                        objectName: "titleMenu"
                        x: parent.width - width
                        y: parent.height
                        width: 300
                        Material.accent: MyApp.brandColor
                        background: MenuSurface {}

                        MenuItem {
                            objectName: "notificationsToggle"
                            text: "Avisar de pedidos nuevos"
                            checkable: true
                            checked: state.pendingOrders.notificationsEnabled
                            Accessible.name: text
                            onToggled: state.pendingOrders.notificationsEnabled = checked
                        }
                    }
                }

                IconButton {
                    objectName: "logoutButton"
                    text: Icons.logout
                    label: "Cerrar sesión"
                    hintShown: !logoutDialog.visible
                    onClicked: logoutDialog.open()
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            NavigationRail {
                id: rail

                objectName: "navigationRail"
                visible: state.wideLayout
                Layout.fillHeight: true
                sections: state.sections
                currentIndex: state.selectedIndex
                badgeIndex: state.ordersIndex
                badgeCount: state.pendingOrders.count
                onChosen: index => state.select(index)
            }

            Rectangle {
                Layout.fillHeight: true
                implicitWidth: 1
                color: Theme.outlineVariant
            }

            Loader {
                id: section

                // The chosen section, handed what it may use of the console.
                function show() {
                    setSource(state.sectionUrl, { context: state.sectionContext })
                }

                objectName: "sectionLoader"
                Layout.fillWidth: true
                Layout.fillHeight: true
                // A section scrolls its content under its own edges, never over the title bar
                // or the navigation.
                clip: true
                focus: true
                onLoaded: {
                    state.sectionShown(item)
                    focusKeeper.keepAfter(true)
                }
                Component.onCompleted: show()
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
            badgeCount: state.pendingOrders.count
            onChosen: index => state.select(index)
        }
    }

    Connections {
        target: state

        function onSelectedIndexChanged() {
            section.show()
        }
    }

    // A click on a new order's notification brings the window forward; the state shows the
    // orders section, which opens the order.
    Connections {
        target: state.pendingOrders

        function onOrderRequested() {
            home.Window.window?.raise()
            home.Window.window?.requestActivate()
        }
    }

    // Ctrl+1, Ctrl+2, … open the sections in rail order.
    Instantiator {
        model: state.sections

        delegate: Shortcut {
            required property int index
            required property var modelData

            sequence: modelData.shortcut
            onActivated: {
                home.chosenByKeyboard = index !== state.selectedIndex
                state.select(index)
            }
        }
    }

    Shortcut {
        objectName: "refreshShortcut"
        sequences: state.refreshShortcuts
        enabled: state.canRefresh
        onActivated: state.refresh()
    }

    // When the item with the keyboard focus is gone (with its section, or with the rail or the
    // bar) or shows nothing, the focus moves to the chosen destination, where Tab goes on into
    // the section. When a section was chosen, a focus on another destination follows the choice.
    function keepFocus(sectionChosen: bool) {
        const focused = home.Window.activeFocusItem
        let moves = !focused || !focused.visible || focused === home.Window.contentItem || focused === home
                    || focused === section || focused === section.item
        for (let item = focused; item && sectionChosen && !moves; item = item.parent)
            moves = item === rail || item === bottomBar
        // Ringed as Tab rings it when the keyboard chose the section; quietly otherwise, as
        // after signing in, and the ring shows from the next Tab on.
        const reason = sectionChosen && home.chosenByKeyboard ? Qt.ShortcutFocusReason : Qt.OtherFocusReason
        if (sectionChosen)
            home.chosenByKeyboard = false
        if (moves)
            (state.wideLayout ? rail : bottomBar).focusCurrent(reason)
    }

    // Looks once the current events are done: the stack gives the shell its focus only after
    // making it, and a hidden rail gives its focus up only after its layout changed.
    Timer {
        id: focusKeeper

        property bool sectionChosen: false

        function keepAfter(chosen: bool) {
            sectionChosen = sectionChosen || chosen
            restart()
        }

        interval: 0
        onTriggered: {
            home.keepFocus(sectionChosen)
            sectionChosen = false
        }
    }

    LogoutDialog {
        id: logoutDialog

        objectName: "logoutDialog"
        onAnswered: answer => state.answerLogout(answer)
    }
}
