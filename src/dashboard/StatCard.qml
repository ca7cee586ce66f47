import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velora

// One figure of the dashboard: its icon in its colour, the title in grey and the value in bold,
// centred. When the card is too small for them, they shrink first, down to a size that still
// reads; only below that do they scroll inside it.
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

    // The smallest share of its size the column may shrink to: the value then reads at 13 pixels.
    readonly property real minimumScale: 0.65

    Flickable {
        id: scroller

        objectName: "statScroller"
        anchors.fill: parent
        anchors.margins: 16
        clip: true
        contentWidth: width
        contentHeight: content.implicitHeight * content.scale
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds

        // Laid out at full size and the card's width, then shrunk as a whole from its top centre:
        // the shrinking never changes where the title wraps, so it cannot feed back on itself.
        ColumnLayout {
            id: content

            objectName: "statContent"
            width: scroller.width
            y: Math.max(0, (scroller.height - scroller.contentHeight) / 2)
            spacing: 0
            transformOrigin: Item.Top
            scale: implicitHeight > 0 ? Math.max(card.minimumScale, Math.min(1, scroller.height / implicitHeight)) : 1

            Label {
                Layout.alignment: Qt.AlignHCenter
                textFormat: Text.PlainText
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
                textFormat: Text.PlainText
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
                textFormat: Text.PlainText
                text: card.value
                font.pixelSize: 20
                font.bold: true
                color: Theme.onSurface
            }
        }
    }
}
