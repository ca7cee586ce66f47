pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Velora

// The orders section ("Pedidos"): the header with the status filter and refresh, then the
// spinner, the empty view or one card per order. What to load and show is decided by
// OrdersDashboardScreenState; this file lays it out.
Item {
    id: screen

    // What the section may use of the console, handed over by whoever shows it.
    required property SectionContext context

    objectName: "OrdersDashboardScreen"
    Accessible.role: Accessible.Pane
    Accessible.name: "Pedidos"

    OrdersDashboardScreenState {
        id: ordersState

        objectName: "ordersState"
        context: screen.context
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

            DropDown {
                id: filter

                objectName: "statusFilter"
                implicitWidth: 190
                model: ordersState.filterLabels
                displayText: ordersState.filterText
                focusPolicy: Qt.StrongFocus
                Material.foreground: ordersState.filterHintShown ? Colors.grey700 : Theme.onSurface
                Accessible.name: ordersState.filterHintShown ? displayText : "Filtrar por estado: " + displayText
                onActivated: index => ordersState.chooseFilter(index)
            }

            IconButton {
                objectName: "exportButton"
                enabled: !ordersState.ordersExport.running
                text: Icons.fileDownload
                label: "Exportar CSV"
                ToolTip.visible: hovered || visualFocus
                onClicked: {
                    saveDialog.selectedFile = ordersState.suggestedExportFile()
                    saveDialog.open()
                }
            }

            IconButton {
                objectName: "refreshButton"
                text: Icons.refresh
                label: "Actualizar"
                onClicked: ordersState.refresh()
            }
        }

        // An export of more than a page of orders: how far it has come, and a way out.
        RowLayout {
            objectName: "exportProgress"
            visible: ordersState.ordersExport.showsProgress
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 8
            Layout.bottomMargin: 8
            spacing: 12

            ProgressBar {
                Layout.fillWidth: true
                from: 0
                to: 1
                value: ordersState.ordersExport.progress
                Accessible.name: "Exportando pedidos"
            }

            Label {
                objectName: "exportProgressText"
                textFormat: Text.PlainText
                text: "Exportando: " + ordersState.ordersExport.progressText
                font.pixelSize: 13
                color: Colors.grey700
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            TextButton {
                objectName: "cancelExportButton"
                text: "Cancelar"
                onClicked: ordersState.ordersExport.cancel()
            }
        }

        // Any order by its number, the customer's name or phone; the list follows as one types.
        OutlinedTextField {
            objectName: "searchField"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.bottomMargin: 8
            hint: "Buscar por número, cliente o teléfono"
            leadingIcon: Icons.search
            trailingIcon: ordersState.searchText.length > 0 ? Icons.close : ""
            trailingLabel: "Borrar búsqueda"
            text: ordersState.searchText
            onTextChanged: ordersState.searchText = text
            onTrailingClicked: ordersState.searchText = ""
        }

        SectionListBody {
            Layout.fillWidth: true
            Layout.fillHeight: true
            listName: "ordersList"
            accessibleName: "Pedidos"
            loading: ordersState.loading
            model: ordersState.orders
            topMargin: 4
            emptyIcon: Icons.inbox
            emptyText: ordersState.emptyText
            emptyTextSize: 18
            emptyColor: Colors.grey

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

    Connections {
        target: ordersState

        function onDetailRequested() {
            detailDialog.open()
        }
    }

    // The platform's save dialog for the orders of the filter or search.
    FileDialog {
        id: saveDialog

        objectName: "exportDialog"
        title: "Exportar CSV"
        fileMode: FileDialog.SaveFile
        defaultSuffix: "csv"
        nameFilters: ["CSV (*.csv)"]
        onAccepted: ordersState.exportOrders(selectedFile)
    }

    OrderDetailDialog {
        id: detailDialog

        objectName: "orderDetailDialog"
        detail: ordersState.orderDetail
    }
}
