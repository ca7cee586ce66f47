import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velora

// One delivery: its stage (icon and text in the stage's colour), then customer, phone and
// address. It only shows; nothing on it can be changed.
Rectangle {
    id: card

    property deliveryRecord delivery

    implicitHeight: lines.implicitHeight + 32
    radius: 12
    color: "white"
    border.width: activeFocus ? 2 : 1
    border.color: activeFocus ? MyApp.brandColor : Colors.grey200
    Accessible.role: Accessible.ListItem
    Accessible.name: delivery.statusText + ", " + customer.text + ", " + phone.text + ", " + address.text

    ColumnLayout {
        id: lines

        anchors.fill: parent
        anchors.margins: 16
        spacing: 6

        RowLayout {
            spacing: 8

            Text {
                objectName: "statusIcon"
                textFormat: Text.PlainText
                text: card.delivery.statusIcon
                font.family: MyApp.iconFontFamily
                font.pixelSize: 22
                color: card.delivery.statusColor
            }

            Label {
                objectName: "statusText"
                textFormat: Text.PlainText
                text: card.delivery.statusText
                font.pixelSize: 15
                font.bold: true
                color: card.delivery.statusColor
            }
        }

        Label {
            id: customer

            objectName: "customer"
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: "Cliente: " + card.delivery.customerName
            font.pixelSize: 14
            wrapMode: Text.Wrap
        }

        Label {
            id: phone

            objectName: "phone"
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: "Tel: " + card.delivery.customerPhone
            font.pixelSize: 14
            color: Colors.grey700
            wrapMode: Text.Wrap
        }

        Label {
            id: address

            objectName: "address"
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: "Dirección: " + card.delivery.deliveryAddress
            font.pixelSize: 14
            color: Colors.grey700
            wrapMode: Text.Wrap
        }
    }
}
