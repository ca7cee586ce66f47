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

    contentItem: ColumnLayout {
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
                    text: card.order.shortNumber
                    font.pixelSize: 16
                    font.bold: true
                    elide: Text.ElideRight
                }

                Label {
                    objectName: "customerName"
                    Layout.fillWidth: true
                    text: card.order.cardCustomerName
                    font.pixelSize: 14
                    color: Colors.grey600
                    elide: Text.ElideRight
                }
            }

            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                spacing: 6

                // The chip and the badge size themselves through their padding: an id in here
                // would stop the style from deferring this content item.
                Label {
                    objectName: "statusChip"
                    Layout.alignment: Qt.AlignRight
                    leftPadding: 12
                    rightPadding: 12
                    topPadding: 4
                    bottomPadding: 4
                    text: card.order.statusText
                    font.pixelSize: 12
                    font.bold: true
                    color: card.order.statusColor
                    background: Rectangle {
                        radius: height / 2
                        color: card.statusTint
                    }
                }

                Control {
                    objectName: "assignedBadge"
                    visible: card.assigned
                    Layout.alignment: Qt.AlignRight
                    leftPadding: 8
                    rightPadding: 8
                    topPadding: 3
                    bottomPadding: 3
                    implicitWidth: implicitContentWidth + leftPadding + rightPadding
                    implicitHeight: implicitContentHeight + topPadding + bottomPadding
                    background: Rectangle {
                        radius: 8
                        color: Colors.green50
                    }
                    contentItem: Row {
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
                text: card.productCountText
                font.pixelSize: 14
                color: Colors.grey600
                elide: Text.ElideRight
            }

            Label {
                objectName: "total"
                text: card.order.totalText
                font.pixelSize: 18
                font.bold: true
                color: MyApp.brandColor
            }
        }

        Label {
            objectName: "createdAt"
            text: card.order.createdAtText
            font.pixelSize: 12
            color: Colors.grey600
        }
    }
}
