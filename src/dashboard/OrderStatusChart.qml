import QtQuick
import QtCharts
import Velora

// The orders by state as a ring: a hole of radius 40 inside sections of radius 80, 2 pixels
// apart, each with its title on it. No legend.
ChartView {
    id: chart

    // [{label, value, color}] in the order pending, processing, delivered, cancelled.
    property var slices: []
    // The chart's sizes are fractions of the plot area; these keep the ring at fixed pixels.
    readonly property real side: Math.min(plotArea.width, plotArea.height)
    readonly property real ringSize: side > 0 ? Math.min(1, 160 / side) : 0.8

    function slice(i) {
        return i < slices.length ? slices[i] : { label: "", value: 0, color: "transparent" };
    }

    legend.visible: false
    antialiasing: true
    backgroundColor: "transparent"
    backgroundRoundness: 0
    margins { left: 0; right: 0; top: 0; bottom: 0 }
    animationOptions: ChartView.NoAnimation
    Accessible.name: "Estado de Pedidos"

    // Each title sits just outside its section, on a short arm: a title inside a ring 40 pixels
    // thick runs over its neighbours as soon as the section is thin.
    component RingSlice: PieSlice {
        borderColor: "white"
        borderWidth: 2
        labelVisible: value > 0
        labelPosition: PieSlice.LabelOutside
        labelArmLengthFactor: 0.08
        labelColor: Theme.onSurface
        labelFont.pixelSize: 11
        labelFont.bold: true
    }

    PieSeries {
        id: ring

        size: chart.ringSize
        holeSize: chart.ringSize / 2
        // From three o'clock: the first and last sections, often the thin ones, then sit at the
        // sides, where their outside titles have the card's width to spare.
        startAngle: 90
        endAngle: 450

        RingSlice {
            objectName: "slicePending"
            label: chart.slice(0).label
            value: chart.slice(0).value
            color: chart.slice(0).color
        }
        RingSlice {
            objectName: "sliceProcessing"
            label: chart.slice(1).label
            value: chart.slice(1).value
            color: chart.slice(1).color
        }
        RingSlice {
            objectName: "sliceDelivered"
            label: chart.slice(2).label
            value: chart.slice(2).value
            color: chart.slice(2).color
        }
        RingSlice {
            objectName: "sliceCancelled"
            label: chart.slice(3).label
            value: chart.slice(3).value
            color: chart.slice(3).color
        }
    }
}
