pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velora

// The orders section ("Pedidos"): the header with the status filter and refresh, then the
// spinner, the empty view or one card per order. What to load and show is decided by
// OrdersDashboardScreenState; this file lays it out.
Item {
    id: screen

    objectName: "OrdersDashboardScreen"
    Accessible.role: Accessible.Pane
    Accessible.name: "Pedidos"

    OrdersDashboardScreenState {
        id: ordersState

        objectName: "ordersState"
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 8
            Layout.topMargin: 12
            Layout.bottomMargin: 8
            spacing: 8

            Label {
                Layout.fillWidth: true
                text: "Pedidos"
                font.pixelSize: 26
                font.bold: true
                elide: Text.ElideRight
                Accessible.role: Accessible.Heading
            }

            ComboBox {
                id: filter

                objectName: "statusFilter"
                implicitWidth: 190
                model: ordersState.filterLabels
                displayText: ordersState.filterText
                focusPolicy: Qt.StrongFocus
                Material.foreground: ordersState.filterHintShown ? Colors.grey700 : Theme.onSurface
                Accessible.name: "Filtrar por estado"
                onActivated: index => ordersState.chooseFilter(index)
            }

            ToolButton {
                objectName: "refreshButton"
                implicitWidth: 48
                implicitHeight: 48
                text: Icons.refresh
                font.family: MyApp.iconFontFamily
                font.pixelSize: 24
                focusPolicy: Qt.StrongFocus
                Accessible.name: "Actualizar"
                ToolTip.visible: hovered
                ToolTip.text: "Actualizar"
                onClicked: ordersState.refresh()
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            LoadingIndicator {
                objectName: "loadingIndicator"
                anchors.centerIn: parent
                visible: ordersState.loading
            }

            Column {
                objectName: "emptyView"
                anchors.centerIn: parent
                visible: !ordersState.loading && ordersState.orders.count === 0
                spacing: 12

                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: Icons.inbox
                    font.family: MyApp.iconFontFamily
                    font.pixelSize: 64
                    color: Colors.grey
                }

                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "No hay pedidos"
                    font.pixelSize: 18
                    color: Colors.grey
                }
            }

            ListView {
                id: list

                objectName: "ordersList"
                anchors.fill: parent
                visible: !ordersState.loading && ordersState.orders.count > 0
                clip: true
                topMargin: 4
                bottomMargin: 16
                model: ordersState.orders
                reuseItems: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                delegate: OrderCard {
                    required property var model
                    required property int index

                    x: 16
                    width: ListView.view.width - 32
                    order: model.order
                    assigned: model.assigned
                    productCountText: model.productCountText
                    onClicked: {
                        ordersState.showOrderDetail(index)
                        detailDialog.open()
                    }
                    onActiveFocusChanged: if (activeFocus)
                        ListView.view.positionViewAtIndex(index, ListView.Contain)
                }
            }
        }
    }

    OrderDetailDialog {
        id: detailDialog

        objectName: "orderDetailDialog"
        detail: ordersState.orderDetail
    }
}
