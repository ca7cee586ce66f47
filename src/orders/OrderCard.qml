import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velora

// One order in the orders list: status tile, number and customer, status chip and the
// "Asignada" badge, product count and total, creation date. The whole card is one button.
AbstractButton {
    id: card

    property orderRecord order
    property bool assigned: false
    property string productCountText

    readonly property color statusTint: Qt.rgba(order.statusColor.r, order.statusColor.g, order.statusColor.b, 0.1)

    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    padding: 16
    bottomInset: 12
    bottomPadding: 16 + bottomInset
    Accessible.role: Accessible.Button
    Accessible.name: order.shortNumber + ", " + order.cardCustomerName + ", " + order.statusText
                     + (assigned ? ", Asignada" : "") + ", " + productCountText + ", " + order.totalText
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    background: Rectangle {
        radius: 12
        color: card.down ? Theme.surfaceContainer : (card.hovered ? Colors.grey50 : "white")
        border.width: card.visualFocus ? 2 : 1
        border.color: card.visualFocus ? MyApp.brandColor : Colors.grey200
    }

    // Bound by id rather than built in place: the ids inside would keep the control from
    // deferring its contentItem, and this button has no content of its own to defer anyway.
    contentItem: body

    ColumnLayout {
        id: body

        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            Rectangle {
                implicitWidth: 48
                implicitHeight: 48
                radius: 12
                color: card.statusTint

                Text {
                    anchors.centerIn: parent
                    textFormat: Text.PlainText
                    text: card.order.statusIcon
                    font.family: MyApp.iconFontFamily
                    font.pixelSize: 26
                    color: card.order.statusColor
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                Label {
                    objectName: "shortNumber"
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: card.order.shortNumber
                    font.pixelSize: 16
                    font.bold: true
                    elide: Text.ElideRight
                }

                Label {
                    objectName: "customerName"
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: card.order.cardCustomerName
                    font.pixelSize: 14
                    color: Colors.grey600
                    elide: Text.ElideRight
                }
            }

            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                spacing: 6

                Rectangle {
                    Layout.alignment: Qt.AlignRight
                    implicitWidth: statusChip.implicitWidth + 24
                    implicitHeight: statusChip.implicitHeight + 8
                    radius: height / 2
                    color: card.statusTint

                    Label {
                        id: statusChip

                        objectName: "statusChip"
                        anchors.centerIn: parent
                        textFormat: Text.PlainText
                        text: card.order.statusText
                        font.pixelSize: 12
                        font.bold: true
                        color: card.order.statusColor
                    }
                }

                Rectangle {
                    objectName: "assignedBadge"
                    visible: card.assigned
                    Layout.alignment: Qt.AlignRight
                    implicitWidth: badgeRow.implicitWidth + 16
                    implicitHeight: badgeRow.implicitHeight + 6
                    radius: 8
                    color: Colors.green50

                    Row {
                        id: badgeRow

                        anchors.centerIn: parent
                        spacing: 4

                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: Icons.checkCircle
                            font.family: MyApp.iconFontFamily
                            font.pixelSize: 14
                            color: Colors.green700
                        }

                        Label {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Asignada"
                            font.pixelSize: 11
                            font.bold: true
                            color: Colors.green700
                        }
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Colors.grey200
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 6

            Text {
                text: Icons.shoppingBag
                font.family: MyApp.iconFontFamily
                font.pixelSize: 18
                color: Colors.grey600
            }

            Label {
                objectName: "productCount"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: card.productCountText
                font.pixelSize: 14
                color: Colors.grey600
                elide: Text.ElideRight
            }

            Label {
                objectName: "total"
                textFormat: Text.PlainText
                text: card.order.totalText
                font.pixelSize: 18
                font.bold: true
                color: MyApp.brandColor
            }
        }

        Label {
            objectName: "createdAt"
            textFormat: Text.PlainText
            text: card.order.createdAtText
            font.pixelSize: 12
            color: Colors.grey600
        }
    }
}
