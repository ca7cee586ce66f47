pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velora

// The delivery tracking section ("Mensajeros"): its own title bar with refresh, the stage chips,
// the three counters, then the spinner, the empty text or one card per delivery. What to load,
// count and show is decided by DeliveryTrackingScreenState; this file lays it out.
Item {
    id: screen

    // What the section may use of the console, handed over by whoever shows it.
    required property SectionContext context

    objectName: "DeliveryTrackingScreen"
    Accessible.role: Accessible.Pane
    Accessible.name: "Rastreo de Entregas"

    DeliveryTrackingScreenState {
        id: tracking

        objectName: "deliveryTrackingState"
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

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 4
                spacing: 8

                Label {
                    Layout.fillWidth: true
                    text: "Rastreo de Entregas"
                    color: "white"
                    font.pixelSize: 20
                    font.weight: Font.Medium
                    elide: Text.ElideRight
                    Accessible.role: Accessible.Heading
                }

                IconButton {
                    objectName: "refreshButton"
                    text: Icons.refresh
                    Material.foreground: "white"
                    label: "Actualizar"
                    onClicked: tracking.loadDeliveries()
                }
            }
        }

        Flickable {
            id: chipStrip

            objectName: "filterChips"
            Layout.fillWidth: true
            Layout.topMargin: 12
            implicitHeight: chipRow.implicitHeight
            contentWidth: chipRow.implicitWidth + 32
            contentHeight: chipRow.implicitHeight
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.horizontal: ScrollBar {
                policy: chipStrip.contentWidth > chipStrip.width ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
            }

            Row {
                id: chipRow

                x: 16
                spacing: 8

                Repeater {
                    model: tracking.filterChips

                    FilterChip {
                        id: chip

                        required property var modelData

                        objectName: "chip_" + modelData.value
                        text: modelData.label
                        selected: tracking.statusFilter === modelData.value
                        onClicked: tracking.chooseFilter(modelData.value)
                        // A chip reached by keyboard comes into view.
                        onActiveFocusChanged: if (activeFocus)
                            Scrolling.reveal(chipStrip, chip, 16)
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 12

            DeliveryStatCard {
                objectName: "totalCounter"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                title: "Total"
                value: tracking.totalCount
                accent: Colors.blue
            }

            DeliveryStatCard {
                objectName: "onTheWayCounter"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                title: "En Camino"
                value: tracking.onTheWayCount
                accent: Colors.orange
            }

            DeliveryStatCard {
                objectName: "deliveredCounter"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                title: "Entregadas"
                value: tracking.deliveredCount
                accent: Colors.green
            }
        }

        SectionListBody {
            Layout.fillWidth: true
            Layout.fillHeight: true
            listName: "deliveriesList"
            accessibleName: "Entregas"
            loading: tracking.loading
            model: tracking.deliveries
            spacing: 12
            pullToRefresh: true
            emptyText: "No hay entregas en este estado"
            onRefresh: tracking.loadDeliveries()

            delegate: DeliveryCard {
                required property var model

                x: 16
                width: ListView.view.width - 32
                delivery: model.delivery
            }
        }
    }
}
