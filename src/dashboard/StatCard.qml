import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velora

// One figure of the dashboard: its icon in its colour, the title in grey and the value in bold,
// centred. When the card is too small for them, they scroll inside it.
Rectangle {
    id: card

    property string title
    property string value
    property string icon
    property color accent

    radius: 12
    color: "white"
    border.width: 1
    border.color: Colors.grey200
    Accessible.role: Accessible.StaticText
    Accessible.name: title + ": " + value

    Flickable {
        id: scroller

        anchors.fill: parent
        anchors.margins: 16
        clip: true
        contentWidth: width
        contentHeight: content.implicitHeight
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: content

            width: scroller.width
            y: Math.max(0, (scroller.height - implicitHeight) / 2)
            spacing: 0

            Label {
                Layout.alignment: Qt.AlignHCenter
                text: card.icon
                font.family: MyApp.iconFontFamily
                font.pixelSize: 32
                color: card.accent
                Accessible.ignored: true
            }

            Label {
                objectName: "statTitle"
                Layout.topMargin: 8
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: card.title
                font.pixelSize: 12
                color: Colors.grey600
            }

            Label {
                objectName: "statValue"
                Layout.topMargin: 4
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: card.value
                font.pixelSize: 20
                font.bold: true
                color: Theme.onSurface
            }
        }
    }
}
