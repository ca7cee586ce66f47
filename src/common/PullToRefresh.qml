import QtQuick
import Velora

// Pull-to-refresh for any Flickable whose boundsBehavior lets it be dragged past its top: the
// indicator turns as the content is pulled, takes the brand colour once letting go would
// reload, and a release past the threshold emits `refresh`. Place it in the Flickable's parent.
Text {
    id: pull

    required property Flickable target
    // Pulled this far past the top, a released target reloads.
    property real threshold: 72
    readonly property real pulled: Math.max(0, -target.verticalOvershoot)

    signal refresh

    objectName: "pullIndicator"
    anchors.horizontalCenter: target.horizontalCenter
    y: target.y + Math.min(threshold, pulled) / 2 - height / 2
    z: 1
    visible: enabled && target.visible && pulled > 16
    text: Icons.refresh
    rotation: Math.min(1, pulled / threshold) * 360
    font.family: MyApp.iconFontFamily
    font.pixelSize: 24
    color: pulled >= threshold ? MyApp.brandColor : Colors.grey
    Accessible.ignored: true

    Connections {
        target: pull.target
        enabled: pull.enabled

        function onDragEnded() {
            if (pull.pulled >= pull.threshold)
                pull.refresh()
        }
    }
}
