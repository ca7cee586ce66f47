import QtQuick
import QtQuick.Layouts
import Velora

// The change feeds' state in the title bar: a dot and its words. FeedStatus decides both; a
// screen reader hears the state (without the countdown) each time it changes.
RowLayout {
    id: indicator

    objectName: "liveIndicator"
    visible: FeedStatus.shown
    spacing: 8
    Accessible.role: Accessible.AlertMessage
    Accessible.name: FeedStatus.spokenText
    // While the server refuses the feeds, why it does.
    Accessible.description: FeedStatus.state === FeedStatus.Refused ? FeedStatus.refusal : FeedStatus.text

    Rectangle {
        objectName: "liveDot"
        implicitWidth: 10
        implicitHeight: 10
        radius: 5
        color: FeedStatus.state === FeedStatus.Live ? Colors.green200
             : FeedStatus.state === FeedStatus.Offline || FeedStatus.state === FeedStatus.Refused
               ? Colors.red200 : Colors.amber200
        border.width: 1
        border.color: "white"
    }

    Text {
        objectName: "liveText"
        Layout.fillWidth: true
        textFormat: Text.PlainText
        text: FeedStatus.text
        color: "white"
        font.pixelSize: 13
        font.weight: Font.Medium
        elide: Text.ElideRight
        Accessible.ignored: true
    }
}
