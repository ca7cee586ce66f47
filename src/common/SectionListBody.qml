import QtQuick
import QtQuick.Controls
import Velora

// The body every list section shows, one of three things: the spinner while its data loads,
// the empty view when there is nothing to list, or the list. With `pullToRefresh` the list can
// be pulled down to reload (`refresh`); the spinner and the empty view cannot be pulled.
Item {
    id: body

    property bool loading
    property alias model: list.model
    property alias delegate: list.delegate
    property alias list: list
    property alias listName: list.objectName
    // What a screen reader calls the list.
    property string accessibleName
    property alias spacing: list.spacing
    property alias topMargin: list.topMargin
    property bool pullToRefresh: false

    // The empty view: a grey icon (optional) over a grey text, centred. A screen with another
    // empty view sets `emptyView` to its own component, made in the screen's own file.
    property string emptyIcon
    property string emptyText
    property int emptyTextSize: 16
    property int emptySpacing: 12
    property color emptyColor: Colors.grey600
    property Component emptyView: null

    signal refresh

    readonly property int count: list.count

    LoadingIndicator {
        objectName: "loadingIndicator"
        anchors.centerIn: parent
        visible: body.loading
    }

    // Always there, shown only when empty, so a view or a test can look at it at any time.
    Column {
        objectName: "emptyView"
        anchors.centerIn: parent
        width: parent.width - 32
        visible: body.emptyView === null && !body.loading && list.count === 0
        spacing: body.emptySpacing

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: body.emptyIcon.length > 0
            textFormat: Text.PlainText
            text: body.emptyIcon
            font.family: MyApp.iconFontFamily
            font.pixelSize: 64
            color: body.emptyColor
            Accessible.ignored: true
        }

        Label {
            objectName: "emptyText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: body.emptyText
            font.pixelSize: body.emptyTextSize
            color: body.emptyColor
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    Loader {
        objectName: "customEmptyView"
        anchors.centerIn: parent
        width: parent.width - 32
        active: body.emptyView !== null && !body.loading && list.count === 0
        visible: active
        sourceComponent: body.emptyView
    }

    PullToRefresh {
        target: list
        enabled: body.pullToRefresh
        onRefresh: body.refresh()
    }

    ListView {
        id: list

        anchors.fill: parent
        visible: !body.loading && count > 0
        clip: true
        bottomMargin: 16
        // A row of an entry that is gone is destroyed, not kept for another: kept, it would stay
        // where it was, over the rows that are there, for a screen reader to read.
        reuseItems: false
        boundsBehavior: body.pullToRefresh ? Flickable.DragOverBounds : Flickable.StopAtBounds
        activeFocusOnTab: true
        keyNavigationEnabled: true
        Accessible.role: Accessible.List
        Accessible.name: body.accessibleName
        ScrollBar.vertical: ScrollBar {}
    }

    RowsInView {
        view: list
    }
}
