pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velora

// One order in full: customer, items and total, the assignment panel of a pending order, the
// status buttons and the order's history. It shows the OrderDetailDialogState it was opened with
// and closes as soon as one of its actions has been started.
Popup {
    id: dialog

    property OrderDetailDialogState detail
    readonly property orderRecord order: detail ? detail.order : emptyOrder.order

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(600, parent ? parent.width - 32 : 600)
    height: Math.min(content.implicitHeight + topPadding + bottomPadding, parent ? parent.height - 32 : 800)
    modal: true
    focus: true
    padding: 24
    rightPadding: 8
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    onOpened: closeButton.forceActiveFocus()

    QtObject {
        id: emptyOrder

        property orderRecord order
    }

    Connections {
        target: dialog.detail

        function onFinished() {
            dialog.close()
        }
    }

    background: DialogSurface {}

    // A child rather than the contentItem itself: the ids inside would make the popup build
    // its contentItem eagerly instead of deferring it.
    Flickable {
        id: scroller

        anchors.fill: parent
        clip: true
        Accessible.role: Accessible.Dialog
        Accessible.name: dialog.order.shortNumber
        contentWidth: width
        contentHeight: content.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            // Always in sight when there is more below, so the status buttons are not missed.
            policy: scroller.contentHeight > scroller.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        Connections {
            target: scroller.Window.window

            function onActiveFocusItemChanged() {
                // Keeps the control that took the keyboard focus in view.
                Scrolling.reveal(scroller, scroller.Window.activeFocusItem, 16)
            }
        }

        ColumnLayout {
            id: content

            width: scroller.width - 24
            spacing: 12

            RowLayout {
                Layout.fillWidth: true

                Label {
                    objectName: "dialogTitle"
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: dialog.order.shortNumber
                    font.pixelSize: 22
                    font.bold: true
                    elide: Text.ElideRight
                    Accessible.role: Accessible.Heading
                }

                IconButton {
                    id: closeButton

                    objectName: "closeButton"
                    text: Icons.close
                    font.pixelSize: 22
                    label: "Cerrar"
                    onClicked: dialog.close()
                }
            }

            Repeater {
                model: [
                    { label: "Cliente", value: dialog.order.detailCustomerName },
                    { label: "Teléfono", value: dialog.order.phone },
                    { label: "Dirección", value: dialog.order.address },
                    { label: "Fecha", value: dialog.order.createdAtText },
                    { label: "Estado", value: dialog.order.statusText }
                ]

                delegate: RowLayout {
                    id: infoRow

                    required property var modelData

                    Layout.fillWidth: true
                    spacing: 8

                    Label {
                        Layout.preferredWidth: 90
                        Layout.alignment: Qt.AlignTop
                        textFormat: Text.PlainText
                        text: infoRow.modelData.label
                        font.pixelSize: 14
                        color: Colors.grey600
                    }

                    Label {
                        objectName: "info_" + infoRow.modelData.label
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        text: infoRow.modelData.value
                        font.pixelSize: 14
                        font.weight: Font.Medium
                        wrapMode: Text.Wrap
                    }
                }
            }

            MenuSeparator {
                Layout.fillWidth: true
            }

            Label {
                text: "Productos"
                font.pixelSize: 16
                font.bold: true
                Accessible.role: Accessible.Heading
            }

            Repeater {
                model: dialog.detail ? dialog.detail.itemLines : []

                delegate: RowLayout {
                    id: itemLine

                    required property var modelData

                    Layout.fillWidth: true
                    spacing: 8

                    Label {
                        textFormat: Text.PlainText
                        text: itemLine.modelData.quantity
                        font.pixelSize: 14
                        font.bold: true
                    }

                    Label {
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        text: itemLine.modelData.name
                        font.pixelSize: 14
                        wrapMode: Text.Wrap
                    }

                    Label {
                        textFormat: Text.PlainText
                        text: itemLine.modelData.amount
                        font.pixelSize: 14
                        font.bold: true
                    }
                }
            }

            MenuSeparator {
                Layout.fillWidth: true
            }

            RowLayout {
                Layout.fillWidth: true

                Label {
                    Layout.fillWidth: true
                    text: "TOTAL"
                    font.pixelSize: 18
                    font.bold: true
                }

                Label {
                    objectName: "dialogTotal"
                    textFormat: Text.PlainText
                    text: dialog.order.totalText
                    font.pixelSize: 22
                    font.bold: true
                    color: MyApp.brandColor
                }
            }

            Rectangle {
                objectName: "assignmentPanel"
                visible: dialog.detail !== null && dialog.detail.showsAssignmentPanel
                Layout.fillWidth: true
                Layout.topMargin: 4
                implicitHeight: panel.implicitHeight + 32
                radius: 12
                color: Colors.blue50
                border.color: Colors.blue200

                ColumnLayout {
                    id: panel

                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 12

                    RowLayout {
                        spacing: 8

                        Text {
                            text: Icons.localShipping
                            font.family: MyApp.iconFontFamily
                            font.pixelSize: 22
                            color: Colors.blue700
                        }

                        Label {
                            text: "Asignar Pedido"
                            font.pixelSize: 16
                            font.bold: true
                            color: Colors.blue900
                            Accessible.role: Accessible.Heading
                        }
                    }

                    FilledButton {
                        objectName: "assignToAllButton"
                        Layout.fillWidth: true
                        text: "Enviar a Todos"
                        glyph: Icons.people
                        fill: Colors.blue
                        onClicked: dialog.detail.assignToAll()
                    }

                    Label {
                        visible: dialog.detail !== null && dialog.detail.hasMessengers
                        text: "O asigna a un mensajero específico:"
                        font.pixelSize: 12
                        color: Colors.grey700
                    }

                    Label {
                        visible: dialog.detail !== null && dialog.detail.chosenMessengerIndex >= 0
                        Layout.bottomMargin: -8
                        text: "Seleccionar mensajero"
                        font.pixelSize: 11
                        color: Colors.blue800
                    }

                    DropDown {
                        id: messengerChoice

                        objectName: "messengerChoice"
                        visible: dialog.detail !== null && dialog.detail.hasMessengers
                        Layout.fillWidth: true
                        model: dialog.detail ? dialog.detail.messengerNames : []
                        // Nobody is chosen (nor highlighted in the list) until the user picks.
                        currentIndex: dialog.detail ? dialog.detail.chosenMessengerIndex : -1
                        displayText: dialog.detail && dialog.detail.chosenMessengerIndex >= 0
                                     ? dialog.detail.chosenMessengerName : "Seleccionar mensajero"
                        leftPadding: 44
                        focusPolicy: Qt.StrongFocus
                        Accessible.name: "Seleccionar mensajero"
                        onActivated: index => dialog.detail.chooseMessenger(index)

                        Text {
                            anchors.left: parent.left
                            anchors.leftMargin: 14
                            anchors.verticalCenter: parent.verticalCenter
                            text: Icons.person
                            font.family: MyApp.iconFontFamily
                            font.pixelSize: 20
                            color: Colors.grey700
                        }
                    }

                    FilledButton {
                        objectName: "assignToMessengerButton"
                        visible: dialog.detail !== null && dialog.detail.hasMessengers
                        enabled: dialog.detail !== null && dialog.detail.chosenMessengerIndex >= 0
                        Layout.fillWidth: true
                        text: "Asignar a Este Mensajero"
                        glyph: Icons.send
                        fill: Colors.green
                        onClicked: dialog.detail.assignToChosenMessenger()
                    }

                    Rectangle {
                        objectName: "noMessengers"
                        visible: dialog.detail !== null && !dialog.detail.hasMessengers
                        Layout.fillWidth: true
                        implicitHeight: noMessengersRow.implicitHeight + 24
                        radius: 8
                        color: Colors.orange50
                        border.color: Colors.orange200

                        RowLayout {
                            id: noMessengersRow

                            anchors.fill: parent
                            anchors.margins: 12
                            spacing: 8

                            Text {
                                text: Icons.warning
                                font.family: MyApp.iconFontFamily
                                font.pixelSize: 20
                                color: Colors.orange800
                            }

                            Label {
                                Layout.fillWidth: true
                                text: "No hay mensajeros disponibles"
                                font.pixelSize: 14
                                color: Colors.orange900
                                wrapMode: Text.Wrap
                            }
                        }
                    }
                }
            }

            Label {
                visible: dialog.detail !== null && dialog.detail.showsStatusActions
                Layout.topMargin: 4
                text: "Cambiar Estado"
                font.pixelSize: 16
                font.bold: true
                Accessible.role: Accessible.Heading
            }

            Flow {
                objectName: "statusActions"
                visible: dialog.detail !== null && dialog.detail.showsStatusActions
                Layout.fillWidth: true
                spacing: 8

                Repeater {
                    model: dialog.detail ? dialog.detail.statusActions : []

                    delegate: FilledButton {
                        required property var modelData

                        objectName: "statusAction_" + modelData.newStatus
                        text: modelData.label
                        glyph: modelData.icon
                        fill: modelData.color
                        onClicked: dialog.detail.changeStatus(modelData.newStatus)
                    }
                }
            }

            // After the actions, so that a long history never pushes them out of sight.
            MenuSeparator {
                Layout.fillWidth: true
                Layout.topMargin: 4
            }

            Label {
                text: "Historial"
                font.pixelSize: 16
                font.bold: true
                Accessible.role: Accessible.Heading
            }

            // Newest first; a line joins the list as soon as the change is made, wherever.
            Repeater {
                model: dialog.detail ? dialog.detail.history.lines : null

                delegate: Label {
                    required property string line

                    objectName: "historyLine"
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: line
                    font.pixelSize: 13
                    color: Theme.onSurface
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            Label {
                objectName: "historyNote"
                visible: text !== ""
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: dialog.detail ? dialog.detail.history.note : ""
                font.pixelSize: 13
                color: Colors.grey700
                wrapMode: Text.Wrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
