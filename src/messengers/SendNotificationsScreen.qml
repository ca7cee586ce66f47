pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velora

// The notifications section: recipient, message, order, type and priority, and the send button.
// The messengers load once when the section opens; the spinner fills the body meanwhile. The
// form's rules, its checks and the messages are SendNotificationsScreenState's; this file lays
// them out and forwards what is typed and chosen.
Item {
    id: screen

    // What the section may use of the console, handed over by whoever shows it.
    required property SectionContext context

    objectName: "SendNotificationsScreen"
    Accessible.role: Accessible.Pane
    Accessible.name: "Enviar Notificaciones"

    SendNotificationsScreenState {
        id: notify

        objectName: "sendNotificationsState"
        context: screen.context
    }

    component Caption: Label {
        textFormat: Text.PlainText
        Layout.topMargin: 16
        font.pixelSize: 16
        font.weight: Font.DemiBold
        color: Theme.onSurface
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    component Choice: RadioButton {
        focusPolicy: Qt.StrongFocus
        Material.accent: MyApp.brandColor
        Accessible.name: text
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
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
                width: Math.min(implicitWidth, parent.width - 32)
                text: "Enviar Notificaciones"
                color: "white"
                font.pixelSize: 20
                font.weight: Font.Medium
                elide: Text.ElideRight
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            LoadingIndicator {
                objectName: "loadingIndicator"
                anchors.centerIn: parent
                visible: notify.loadingMessengers
            }

            Flickable {
                id: scroller

                objectName: "form"
                anchors.fill: parent
                visible: !notify.loadingMessengers
                clip: true
                contentWidth: width
                contentHeight: form.implicitHeight + 32
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                // Each field reached by keyboard is scrolled into view (Scrolling.reveal).
                ColumnLayout {
                    id: form

                    x: 16
                    y: 16
                    width: scroller.width - 32
                    spacing: 8

                    Text {
                        Layout.alignment: Qt.AlignHCenter
                        text: Icons.notificationsActive
                        font.family: MyApp.iconFontFamily
                        font.pixelSize: 72
                        color: Colors.teal
                        Accessible.ignored: true
                    }

                    Label {
                        objectName: "heading"
                        Layout.alignment: Qt.AlignHCenter
                        Layout.maximumWidth: form.width
                        text: "Crear y enviar notificaciones"
                        font.pixelSize: 20
                        font.bold: true
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }

                    Caption {
                        text: "Destinatario"
                    }

                    RowLayout {
                        spacing: 16

                        Choice {
                            objectName: "recipientAll"
                            text: "Todos"
                            checked: notify.recipient === "todos"
                            onClicked: notify.chooseRecipient("todos")
                        }

                        Choice {
                            objectName: "recipientOne"
                            text: "Específico"
                            checked: notify.recipient === "especifico"
                            onClicked: notify.chooseRecipient("especifico")
                        }
                    }

                    ColumnLayout {
                        visible: notify.recipient === "especifico"
                        Layout.fillWidth: true
                        Layout.topMargin: 8
                        spacing: 4

                        DropDown {
                            id: messengerChoice

                            objectName: "messengerChoice"
                            Layout.fillWidth: true
                            model: notify.messengerNames
                            currentIndex: notify.chosenMessengerIndex
                            // From the state, not from currentIndex, which a choice in the list
                            // sets by itself.
                            displayText: notify.chosenMessengerIndex >= 0
                                         ? notify.messengerNames[notify.chosenMessengerIndex]
                                         : "Seleccionar mensajero"
                            leftPadding: 44
                            focusPolicy: Qt.StrongFocus
                            Accessible.name: notify.chosenMessengerIndex >= 0
                                             ? "Seleccionar mensajero: " + displayText : displayText
                            Accessible.description: notify.messengerError
                            onActivated: index => notify.chooseMessenger(index)
                            onActiveFocusChanged: if (activeFocus)
                                Scrolling.reveal(scroller, messengerChoice, 16)

                            Text {
                                anchors.left: parent.left
                                anchors.leftMargin: 14
                                anchors.verticalCenter: parent.verticalCenter
                                text: Icons.person
                                font.family: MyApp.iconFontFamily
                                font.pixelSize: 20
                                color: notify.messengerError.length > 0 ? Theme.error : Colors.grey700
                                Accessible.ignored: true
                            }
                        }

                        FieldMessage {
                            objectName: "messengerError"
                            Layout.leftMargin: 16
                            text: notify.messengerError
                        }
                    }

                    Caption {
                        text: "Mensaje"
                    }

                    NotificationMessageField {
                        id: messageField

                        objectName: "messageField"
                        Layout.fillWidth: true
                        Layout.topMargin: 8
                        label: "Escribe tu notificación"
                        hint: "Ej: Nuevo pedido disponible"
                        errorText: notify.messageError
                        text: notify.message
                        onTextChanged: notify.message = text
                        onActiveFocusChanged: if (activeFocus)
                            Scrolling.reveal(scroller, messageField, 16)
                    }

                    Caption {
                        text: "ID del Pedido (Opcional)"
                    }

                    OutlinedTextField {
                        id: orderField

                        objectName: "orderField"
                        Layout.fillWidth: true
                        Layout.topMargin: 8
                        label: "Ej: ORDER-12345"
                        leadingIcon: Icons.checklist
                        text: notify.orderText
                        onTextChanged: notify.orderText = text
                        onActiveFocusChanged: if (activeFocus)
                            Scrolling.reveal(scroller, orderField, 16)
                    }

                    Caption {
                        text: "Tipo de Notificación"
                    }

                    DropDown {
                        id: typeChoice

                        objectName: "typeChoice"
                        Layout.fillWidth: true
                        model: notify.types
                        textRole: "label"
                        valueRole: "value"
                        currentIndex: notify.typeIndex
                        displayText: notify.types[notify.typeIndex].label
                        leftPadding: 44
                        focusPolicy: Qt.StrongFocus
                        Accessible.name: "Tipo de Notificación: " + displayText
                        onActivated: index => notify.chooseType(notify.types[index].value)
                        onActiveFocusChanged: if (activeFocus)
                            Scrolling.reveal(scroller, typeChoice, 16)

                        Text {
                            objectName: "typeIcon"
                            anchors.left: parent.left
                            anchors.leftMargin: 14
                            anchors.verticalCenter: parent.verticalCenter
                            textFormat: Text.PlainText
                            text: notify.types[notify.typeIndex].icon
                            font.family: MyApp.iconFontFamily
                            font.pixelSize: 20
                            color: notify.types[notify.typeIndex].color
                            Accessible.ignored: true
                        }

                        delegate: ItemDelegate {
                            id: typeItem

                            required property var modelData
                            required property int index

                            width: typeChoice.width
                            highlighted: typeChoice.highlightedIndex === index
                            Accessible.name: modelData.label

                            contentItem: RowLayout {
                                spacing: 12

                                Text {
                                    textFormat: Text.PlainText
                                    text: typeItem.modelData.icon
                                    font.family: MyApp.iconFontFamily
                                    font.pixelSize: 20
                                    color: typeItem.modelData.color
                                    Accessible.ignored: true
                                }

                                Label {
                                    Layout.fillWidth: true
                                    textFormat: Text.PlainText
                                    text: typeItem.modelData.label
                                    font.pixelSize: 15
                                }
                            }
                        }
                    }

                    Caption {
                        text: "Prioridad"
                    }

                    RowLayout {
                        spacing: 16

                        Repeater {
                            model: notify.priorities

                            Choice {
                                required property var modelData

                                objectName: "priority_" + modelData.value
                                text: modelData.label
                                checked: notify.priority === modelData.value
                                onClicked: notify.choosePriority(modelData.value)
                            }
                        }
                    }

                    FilledButton {
                        id: sendButton

                        objectName: "sendButton"
                        Layout.fillWidth: true
                        Layout.topMargin: 24
                        implicitHeight: 56
                        radius: 12
                        enabled: !notify.sending
                        busy: notify.sending
                        spinnerName: "sendingSpinner"
                        text: notify.sending ? "Enviando..." : "Enviar Notificación"
                        glyph: Icons.send
                        glyphSize: 20
                        font.pixelSize: 16
                        font.bold: true
                        onClicked: notify.sendNotification()
                        onActiveFocusChanged: if (activeFocus)
                            Scrolling.reveal(scroller, sendButton, 16)
                    }
                }
            }
        }
    }
}
