import QtQuick
import QtQuick.Controls
import Velora

// A Material 3 switch: a rounded track, outlined with a small grey handle when off, filled in the
// brand colour with a larger white handle when on; the handle grows while pressed, and a state
// layer rings it while hovered or focused from the keyboard. Enter and Return flip it as a click
// does, toggled() included.
Switch {
    id: control

    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    spacing: 12
    Keys.onReturnPressed: flip()
    Keys.onEnterPressed: flip()

    function flip() {
        toggle();
        toggled();
    }

    indicator: Rectangle {
        implicitWidth: 52
        implicitHeight: 32
        x: control.text ? control.leftPadding : control.leftPadding + (control.availableWidth - width) / 2
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        opacity: control.enabled ? 1 : 0.38
        color: control.checked ? MyApp.brandColor : Theme.surfaceContainerHigh
        border.width: control.checked ? 0 : 2
        border.color: control.enabled ? Theme.outline : Theme.onSurface

        // The handle, ringed by its state layer, centred half the track's height from the end it
        // rests at.
        Rectangle {
            width: 40
            height: 40
            radius: 20
            x: (control.checked ? parent.width - parent.height / 2 : parent.height / 2) - width / 2
            y: (parent.height - height) / 2
            color: "transparent"

            Behavior on x {
                NumberAnimation {
                    duration: 150
                    easing.type: Easing.OutCubic
                }
            }

            StateLayer {
                tint: control.checked ? MyApp.brandColor : Theme.onSurface
                hovered: control.hovered
                pressed: control.down
                focused: control.visualFocus
            }

            Rectangle {
                anchors.centerIn: parent
                width: control.down ? 28 : (control.checked ? 24 : 16)
                height: width
                radius: width / 2
                color: control.checked ? Theme.onBrand : Theme.outline

                Behavior on width {
                    NumberAnimation {
                        duration: 100
                    }
                }
            }
        }
    }
}
