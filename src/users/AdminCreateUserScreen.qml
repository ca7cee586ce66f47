pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velora

// The create-user page, laid over the whole window by the users list: title bar with its back
// control, the three fields, the role with its description, and the create button. Checks,
// messages and the call are AdminCreateUserScreenState's; the page only lays them out.
FocusScope {
    id: page

    // What the section may use of the console, handed over by whoever shows it.
    required property SectionContext context

    // The back control or Escape; the list closes the page.
    signal backRequested
    // Closed by itself after a creation.
    signal finished

    objectName: "AdminCreateUserScreen"
    Accessible.role: Accessible.Pane
    Accessible.name: "Crear nuevo usuario"
    Keys.onEscapePressed: page.backRequested()

    Component.onCompleted: nameField.forceActiveFocus()

    AdminCreateUserScreenState {
        id: creator

        objectName: "createUserState"
        context: page.context
        onFinished: page.finished()
    }

    // Nothing beneath shows through or takes a click.
    Rectangle {
        anchors.fill: parent
        color: Theme.surface
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onWheel: wheel => wheel.accepted = true
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            objectName: "titleBar"
            Layout.fillWidth: true
            implicitHeight: 56
            color: MyApp.brandColor

            IconButton {
                objectName: "backButton"
                anchors.left: parent.left
                anchors.leftMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                text: Icons.arrowBack
                Material.foreground: "white"
                label: "Volver"
                onClicked: page.backRequested()
            }

            Label {
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 2 * 56)
                text: "Crear nuevo usuario"
                color: "white"
                font.pixelSize: 20
                font.weight: Font.Medium
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignHCenter
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }

        Flickable {
            id: scroller

            objectName: "createUserForm"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: form.implicitHeight + 48
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            // Each control reached by keyboard is scrolled into view (Scrolling.reveal).
            ColumnLayout {
                id: form

                x: Math.max(24, (scroller.width - 560) / 2)
                y: 24
                width: Math.min(560, scroller.width - 48)
                spacing: 16

                Text {
                    Layout.alignment: Qt.AlignHCenter
                    text: Icons.personAdd
                    font.family: MyApp.iconFontFamily
                    font.pixelSize: 80
                    color: MyApp.brandColor
                }

                Label {
                    Layout.fillWidth: true
                    Layout.bottomMargin: 8
                    text: "Registrar nuevo usuario del sistema"
                    font.pixelSize: 20
                    font.bold: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }

                OutlinedTextField {
                    id: nameField

                    objectName: "nameField"
                    Layout.fillWidth: true
                    label: "Nombre completo"
                    hint: "Ej: Juan Pérez"
                    leadingIcon: Icons.person
                    errorText: creator.nameError
                    text: creator.name
                    onTextChanged: creator.name = text
                    onActiveFocusChanged: if (activeFocus)
                        Scrolling.reveal(scroller, nameField, 16)
                }

                OutlinedTextField {
                    id: phoneField

                    objectName: "phoneField"
                    Layout.fillWidth: true
                    label: "Teléfono"
                    hint: "Ej: +53-123456789"
                    leadingIcon: Icons.phone
                    inputMethodHints: Qt.ImhDialableCharactersOnly
                    errorText: creator.phoneError
                    text: creator.phone
                    onTextChanged: creator.phone = text
                    onActiveFocusChanged: if (activeFocus)
                        Scrolling.reveal(scroller, phoneField, 16)
                }

                OutlinedTextField {
                    id: passwordField

                    objectName: "passwordField"
                    Layout.fillWidth: true
                    label: "Contraseña"
                    hint: "Mínimo 6 caracteres"
                    leadingIcon: Icons.lock
                    echoMode: TextInput.Password
                    inputMethodHints: Qt.ImhHiddenText | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                    errorText: creator.passwordError
                    text: creator.password
                    onTextChanged: creator.password = text
                    onActiveFocusChanged: if (activeFocus)
                        Scrolling.reveal(scroller, passwordField, 16)
                }

                Rectangle {
                    objectName: "roleFrame"
                    Layout.fillWidth: true
                    implicitHeight: roleColumn.implicitHeight + 24
                    radius: 12
                    color: "transparent"
                    border.width: 1
                    border.color: Theme.outline

                    ColumnLayout {
                        id: roleColumn

                        anchors.fill: parent
                        anchors.margins: 12
                        spacing: 8

                        Label {
                            text: "Seleccionar rol"
                            font.pixelSize: 14
                            font.weight: Font.Medium
                            color: Theme.onSurfaceVariant
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }

                        DropDown {
                            id: roleBox

                            objectName: "roleBox"
                            Layout.fillWidth: true
                            model: creator.offeredRoles
                            currentIndex: creator.roleIndex
                            Accessible.name: "Seleccionar rol"
                            Accessible.description: currentText
                            onActivated: index => creator.chooseRole(index)
                            onActiveFocusChanged: if (activeFocus)
                                Scrolling.reveal(scroller, roleBox, 16)

                            contentItem: RoleEntry {
                                leftPadding: 12
                                role: roleBox.currentText
                                symbol: creator.roleIcon(roleBox.currentText)
                                symbolColor: creator.roleColor(roleBox.currentText)
                            }

                            delegate: ItemDelegate {
                                id: entry

                                required property string modelData
                                required property int index

                                width: ListView.view ? ListView.view.width : implicitWidth
                                highlighted: roleBox.highlightedIndex === index
                                Accessible.name: modelData
                                contentItem: RoleEntry {
                                    role: entry.modelData
                                    symbol: creator.roleIcon(entry.modelData)
                                    symbolColor: creator.roleColor(entry.modelData)
                                }
                            }
                        }
                    }
                }

                Rectangle {
                    objectName: "roleDescriptionBox"
                    Layout.fillWidth: true
                    implicitHeight: description.implicitHeight + 24
                    radius: 12
                    color: Colors.teal50

                    RowLayout {
                        anchors.fill: parent
                        anchors.margins: 12
                        spacing: 12

                        Text {
                            text: Icons.infoOutline
                            font.family: MyApp.iconFontFamily
                            font.pixelSize: 22
                            color: Colors.teal700
                        }

                        Label {
                            id: description

                            objectName: "roleDescription"
                            Layout.fillWidth: true
                            textFormat: Text.PlainText
                            text: creator.roleDescription
                            font.pixelSize: 14
                            color: Colors.teal900
                            wrapMode: Text.Wrap
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }
                }

                FilledButton {
                    id: createButton

                    objectName: "createButton"
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    implicitHeight: 56
                    radius: 12
                    enabled: !creator.creating
                    busy: creator.creating
                    spinnerName: "createSpinner"
                    text: creator.creating ? "Creando usuario..." : "Crear usuario"
                    glyph: Icons.addCircleOutline
                    glyphSize: 22
                    font.pixelSize: 16
                    font.bold: true
                    onClicked: creator.createUser()
                    onActiveFocusChanged: if (activeFocus)
                        Scrolling.reveal(scroller, createButton, 16)
                }
            }
        }
    }
}
