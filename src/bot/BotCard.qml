pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl
import QtQuick.Layouts
import Velora

// A raised card of the bot section: its heading, then its content `gap` below. Items given in
// `trailing` sit at the right end of the heading's row.
Pane {
    id: card

    property string title
    property int titleSize: 18
    property real gap: 16
    property color titleColor: Theme.onSurface
    default property alias content: body.data
    property alias trailing: trailingHolder.data

    padding: 16
    Material.elevation: 4
    Accessible.role: Accessible.Grouping
    Accessible.name: title

    background: Rectangle {
        radius: 12
        color: "white"
        layer.enabled: true
        layer.effect: ElevationEffect {
            elevation: card.Material.elevation
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: card.gap

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Label {
                objectName: "cardTitle"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: card.title
                font.pixelSize: card.titleSize
                font.bold: true
                color: card.titleColor
                elide: Text.ElideRight
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            Item {
                id: trailingHolder

                implicitWidth: childrenRect.width
                implicitHeight: childrenRect.height
            }
        }

        ColumnLayout {
            id: body

            Layout.fillWidth: true
            spacing: 0
        }
    }
}
