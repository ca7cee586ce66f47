pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velora

// The messenger status section: its own title bar with refresh, the state chips and one card per
// availability report, newest first. While a read runs the spinner takes the place of chips and
// list. What to read and show is decided by MessengerStatusScreenState; this file lays it out.
Item {
    id: screen

    // What the section may use of the console, handed over by whoever shows it.
    required property SectionContext context

    objectName: "MessengerStatusScreen"
    Accessible.role: Accessible.Pane
    Accessible.name: "Estado de Mensajeros"

    MessengerStatusScreenState {
        id: status

        objectName: "messengerStatusState"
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
                text: "Estado de Mensajeros"
                color: "white"
                font.pixelSize: 20
                font.weight: Font.Medium
                elide: Text.ElideRight
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            IconButton {
                objectName: "refreshButton"
                anchors.right: parent.right
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                enabled: !status.loading
                text: Icons.refresh
                Material.foreground: "white"
                label: "Actualizar"
                onClicked: status.fetchMessengersStatus()
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            LoadingIndicator {
                objectName: "loadingIndicator"
                anchors.centerIn: parent
                visible: status.loading
            }

            ColumnLayout {
                anchors.fill: parent
                visible: !status.loading
                spacing: 0

                Flickable {
                    id: chipStrip

                    objectName: "filterChips"
                    Layout.fillWidth: true
                    implicitHeight: chipRow.implicitHeight + 24
                    contentWidth: chipRow.implicitWidth + 24
                    contentHeight: height
                    flickableDirection: Flickable.HorizontalFlick
                    boundsBehavior: Flickable.StopAtBounds
                    clip: true
                    ScrollBar.horizontal: ScrollBar {
                        policy: chipStrip.contentWidth > chipStrip.width ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
                    }

                    Row {
                        id: chipRow

                        x: 12
                        y: 12
                        spacing: 8

                        Repeater {
                            model: status.filterChips

                            FilterChip {
                                id: chip

                                required property var modelData

                                objectName: "chip_" + modelData.value
                                text: modelData.label
                                selected: status.selectedFilter === modelData.value
                                onClicked: status.chooseFilter(modelData.value)
                                // A chip reached by keyboard comes into view.
                                onActiveFocusChanged: if (activeFocus)
                                    Scrolling.reveal(chipStrip, chip, 12)
                            }
                        }
                    }
                }

                SectionListBody {
                    objectName: "reportsBody"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    loading: false
                    model: status.reports
                    listName: "reportsList"
                    accessibleName: "Estados de mensajeros"
                    topMargin: 18
                    spacing: 16
                    emptyText: status.emptyText
                    pullToRefresh: true
                    onRefresh: status.fetchMessengersStatus()

                    // Cards sit 8 px apart from each other's margins, inside the list's 10 px.
                    delegate: MessengerStatusCard {
                        required property var model

                        x: 10
                        width: ListView.view.width - 20
                        report: model.report
                    }
                }
            }
        }
    }
}
