import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velora

// A card of the dashboard with a title above a chart 200 pixels high.
Rectangle {
    id: card

    property string title
    default property alias chart: holder.data

    implicitHeight: column.implicitHeight + 32
    radius: 12
    color: "white"
    border.width: 1
    border.color: Colors.grey200
    Accessible.role: Accessible.Chart
    Accessible.name: title

    ColumnLayout {
        id: column

        anchors.fill: parent
        anchors.margins: 16
        spacing: 0

        Label {
            textFormat: Text.PlainText
            text: card.title
            font.pixelSize: 18
            font.bold: true
            color: Theme.onSurface
            Accessible.role: Accessible.Heading
        }

        Item {
            id: holder

            Layout.topMargin: 24
            Layout.fillWidth: true
            Layout.preferredHeight: 200
        }
    }
}
