pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velora

// A Material 3 drop-down: the outlined box of the console's text fields (same corners and
// height) with the chosen entry and an arrow, its list on a menu surface just below it. A
// screen may put a symbol at the start by raising leftPadding and adding it as a child. Its
// entries are a list of texts, shown as plain text whatever markup a name holds.
ComboBox {
    id: control

    focusPolicy: Qt.StrongFocus
    topInset: 0
    bottomInset: 0
    leftPadding: 4
    font.family: MyApp.fontFamily
    font.pixelSize: 15
    // A reader's press opens the list, as Space does.
    Accessible.onPressAction: popup.visible ? popup.close() : popup.open()

    indicator: Text {
        x: control.mirrored ? 8 : control.width - width - 8
        y: (control.height - height) / 2
        text: Icons.arrowDropDown
        font.family: MyApp.iconFontFamily
        font.pixelSize: 24
        rotation: control.down || control.popup.visible ? 180 : 0
        color: control.enabled ? Theme.onSurfaceVariant : Theme.disabledContent
        Accessible.ignored: true
    }

    delegate: MenuItem {
        id: entry

        required property int index
        required property string modelData

        width: ListView.view.width
        text: modelData
        highlighted: control.highlightedIndex === index
        hoverEnabled: control.hoverEnabled
        Material.foreground: control.currentIndex === index ? ListView.view.contentItem.Material.accent
                                                            : ListView.view.contentItem.Material.foreground

        contentItem: Text {
            textFormat: Text.PlainText
            text: entry.text
            font: entry.font
            color: entry.enabled ? entry.Material.foreground : entry.Material.hintTextColor
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
    }

    background: Rectangle {
        implicitWidth: 120
        implicitHeight: Theme.fieldHeight
        radius: Theme.cornerMedium
        color: "transparent"
        border.width: control.activeFocus || control.popup.visible ? 2 : 1
        border.color: !control.enabled ? Theme.disabledContainer
                                       : (control.activeFocus || control.popup.visible ? MyApp.brandColor : Theme.outline)

        StateLayer {
            tint: Theme.onSurface
            hovered: control.hovered && control.enabled
            pressed: control.pressed
        }
    }

    popup: Popup {
        y: control.height + 4
        width: control.width
        height: Math.min(contentItem.implicitHeight + topPadding + bottomPadding,
                         control.Window.height - topMargin - bottomMargin)
        topMargin: 12
        bottomMargin: 12
        padding: 0
        topPadding: 8
        bottomPadding: 8

        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: control.delegateModel
            currentIndex: control.highlightedIndex
            highlightMoveDuration: 0

            ScrollIndicator.vertical: ScrollIndicator {}
        }

        background: MenuSurface {}
    }
}
