import QtQuick
import QtQuick.Layouts
import Velora

// One availability report: a header tinted in the state's colour (symbol, state, when the
// messenger was last seen, the rating) over the day's deliveries, all deliveries and distance.
// It only shows; nothing on it can be changed.
Item {
    id: card

    property messengerStatusRecord report

    implicitHeight: content.implicitHeight
    Accessible.role: Accessible.ListItem
    Accessible.name: card.report.statusText + ", Visto: " + card.report.lastSeenText + ", calificación "
                     + card.report.ratingText + ", Hoy " + card.report.completedTodayText + ", Total "
                     + card.report.totalDeliveriesText + ", Distancia " + card.report.distanceText

    // Elevation 2, drawn as two grey lines along the card's lower edge. Material's elevation
    // effect, or shadows as large as the card, would be drawn over and over in every frame, which
    // a list of thousands of cards feels when it scrolls with software rendering.
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 2
        anchors.rightMargin: 2
        y: parent.height - radius
        height: radius + 3
        radius: 4
        color: "#e8ece9"
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        y: parent.height - radius
        height: radius + 1.5
        radius: 4
        color: "#cfd4d1"
    }

    ColumnLayout {
        id: content

        width: parent.width
        spacing: 0

        Rectangle {
            objectName: "header"
            Layout.fillWidth: true
            implicitHeight: headerRow.implicitHeight + 24
            radius: 4
            // The state's colour at 10 % over the white card, made opaque so that the corner
            // filler below does not darken where it overlaps.
            color: Qt.tint("white", Qt.rgba(card.report.statusColor.r, card.report.statusColor.g,
                                            card.report.statusColor.b, 0.1))

            // Only the card's top corners are round.
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: parent.radius
                color: parent.color
            }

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
                    textFormat: Text.PlainText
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
                        textFormat: Text.PlainText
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
                        textFormat: Text.PlainText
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
                            textFormat: Text.PlainText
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

        // The figures on white; each part of the card paints only its own area.
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: figures.implicitHeight + 24
            radius: 4
            color: "white"

            // Only the card's bottom corners are round.
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                height: parent.radius
                color: parent.color
            }

            RowLayout {
                id: figures

                anchors.fill: parent
                anchors.margins: 12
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
}
