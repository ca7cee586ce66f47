import QtQuick
import QtQuick.Shapes
import Velora

// The console's busy indicator: a teal ring that turns once per 1.2 seconds. 50 px in the
// middle of a loading section; 20 px (and usually white) inside a busy button.
Item {
    id: indicator

    property real size: 50
    property color color: Colors.teal
    readonly property real stroke: Math.max(2, size / 12)

    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.Animation
    Accessible.name: "Cargando"

    Shape {
        anchors.fill: parent

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1200
            loops: Animation.Infinite
            running: indicator.visible
        }

        ShapePath {
            strokeColor: Qt.rgba(indicator.color.r, indicator.color.g, indicator.color.b, 0.25)
            strokeWidth: indicator.stroke
            fillColor: "transparent"

            PathAngleArc {
                centerX: indicator.size / 2
                centerY: indicator.size / 2
                radiusX: (indicator.size - indicator.stroke) / 2
                radiusY: radiusX
                startAngle: 0
                sweepAngle: 360
            }
        }

        ShapePath {
            strokeColor: indicator.color
            strokeWidth: indicator.stroke
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap

            PathAngleArc {
                centerX: indicator.size / 2
                centerY: indicator.size / 2
                radiusX: (indicator.size - indicator.stroke) / 2
                radiusY: radiusX
                startAngle: -90
                sweepAngle: 100
            }
        }
    }
}
