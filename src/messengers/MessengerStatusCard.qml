import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velora

// One availability report: a header tinted in the state's colour (symbol, state, when the
// messenger was last seen, the rating) over the day's deliveries, all deliveries and distance.
// It only shows; nothing on it can be changed.
Pane {
    id: card

    property messengerStatusRecord report

    padding: 0
    Material.elevation: 2
    Material.background: "white"
    activeFocusOnTab: false
    Accessible.role: Accessible.ListItem
    Accessible.name: card.report.statusText + ", Visto: " + card.report.lastSeenText + ", calificación "
                     + card.report.ratingText + ", Hoy " + card.report.completedTodayText + ", Total "
                     + card.report.totalDeliveriesText + ", Distancia " + card.report.distanceText

    // A child rather than the content item, which would be deferred and could not hold ids.
    ColumnLayout {
        width: parent.width
        spacing: 0

        Rectangle {
            objectName: "header"
            Layout.fillWidth: true
            implicitHeight: headerRow.implicitHeight + 24
            color: Qt.rgba(card.report.statusColor.r, card.report.statusColor.g, card.report.statusColor.b, 0.1)

            Rectangle {
                objectName: "stateBorder"
                width: 4
                height: parent.height
                color: card.report.statusColor
            }

            RowLayout {
                id: headerRow

                anchors.fill: parent
                anchors.margins: 12
                spacing: 12

                Text {
                    objectName: "statusIcon"
                    text: card.report.statusIcon
                    font.family: MyApp.iconFontFamily
                    font.pixelSize: 24
                    color: card.report.statusColor
                    Accessible.ignored: true
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2

                    Text {
                        objectName: "statusText"
                        Layout.fillWidth: true
                        text: card.report.statusText
                        font.pixelSize: 14
                        font.bold: true
                        color: card.report.statusColor
                        elide: Text.ElideRight
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }

                    Text {
                        objectName: "lastSeen"
                        Layout.fillWidth: true
                        text: "Visto: " + card.report.lastSeenText
                        font.pixelSize: 12
                        color: Colors.grey
                        elide: Text.ElideRight
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }

                Rectangle {
                    objectName: "ratingPill"
                    implicitWidth: pill.implicitWidth + 24
                    implicitHeight: pill.implicitHeight + 12
                    radius: 20
                    color: Colors.amber100

                    RowLayout {
                        id: pill

                        anchors.centerIn: parent
                        spacing: 4

                        Text {
                            text: Icons.star
                            font.family: MyApp.iconFontFamily
                            font.pixelSize: 16
                            color: Colors.amber700
                            Accessible.ignored: true
                        }

                        Text {
                            objectName: "rating"
                            text: card.report.ratingText
                            font.bold: true
                            color: Colors.amber700
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12
            spacing: 0

            MessengerStatusFigure {
                objectName: "completedToday"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                emoji: "📦"
                value: card.report.completedTodayText
                label: "Hoy"
            }

            MessengerStatusFigure {
                objectName: "totalDeliveries"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                emoji: "✅"
                value: card.report.totalDeliveriesText
                label: "Total"
            }

            MessengerStatusFigure {
                objectName: "distance"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                emoji: "🚗"
                value: card.report.distanceText
                label: "Distancia"
            }
        }
    }
}
