import QtQuick
import QtCharts
import Velora

// The daily sales as a smooth line in the brand colour with a dot on every day, over a grid,
// inside a border; values on the left, days ("5/3") below. The state computes the curve (one that
// never swings past the points, which QtCharts' own spline does), the labels and the ranges.
Item {
    id: root

    // The section's state: the curve, the dots, the day labels and the value range.
    required property var screenState

    // The axis keeps its labels itself; they follow the state's list. The list of the axis's
    // labels is read anew on every access, so the old ones are taken out from a copy (removing
    // while walking the live list would skip every other one, and a label left behind keeps
    // out every new label at or below its place).
    function placeDayLabels() {
        const old = Array.from(dayAxis.categoriesLabels)
        for (const label of old)
            dayAxis.remove(label)
        for (const day of root.screenState.trendDayLabels)
            dayAxis.append(day.label, day.position)
    }

    Component.onCompleted: placeDayLabels()

    Connections {
        target: root.screenState
        function onTrendLayoutChanged() { root.placeDayLabels() }
    }

    Binding {
        target: root.screenState
        property: "trendPlotWidth"
        value: chart.plotArea.width
    }

    ChartView {
        id: chart

        objectName: "trendChartView"

        anchors.fill: parent
        legend.visible: false
        antialiasing: true
        backgroundColor: "transparent"
        backgroundRoundness: 0
        margins { left: 0; right: 8; top: 8; bottom: 0 }
        animationOptions: ChartView.NoAnimation
        Accessible.name: "Tendencia de Ventas"

        // The QtCharts type description shipped with Qt 6.4 lists QValueAxis twice and the lint
        // keeps only the legacy "ValuesAxis" entry, so it cannot see ValueAxis or its properties,
        // which the engine itself knows.
        // qmllint disable import type property unqualified
        ValueAxis {
            id: valueAxis

            min: root.screenState.trendValueMin
            max: root.screenState.trendValueMax
            tickCount: root.screenState.trendValueTicks
            labelFormat: "%.0f"
            labelsFont.pixelSize: 10
            labelsColor: Colors.grey700
            gridLineColor: Colors.grey200
            lineVisible: false
        }
        // qmllint enable import type property unqualified

        CategoryAxis {
            id: dayAxis

            objectName: "dayAxis"

            min: root.screenState.trendDayMin
            max: root.screenState.trendDayMax
            startValue: root.screenState.trendDayMin
            labelsPosition: CategoryAxis.AxisLabelsPositionOnValue
            labelsFont.pixelSize: 10
            labelsColor: Colors.grey700
            gridLineColor: Colors.grey200
            lineVisible: false
        }

        LineSeries {
            id: line

            objectName: "trendLine"

            axisX: dayAxis
            axisY: valueAxis // qmllint disable type
            color: MyApp.brandColor
            width: 3
        }

        ScatterSeries {
            id: dots

            objectName: "trendDots"

            axisX: dayAxis
            axisY: valueAxis // qmllint disable type
            color: MyApp.brandColor
            borderColor: "white"
            borderWidth: 1
            markerShape: ScatterSeries.MarkerShapeCircle
            markerSize: 9
        }

        VXYModelMapper {
            model: root.screenState.trendCurve
            series: line
            xColumn: 0
            yColumn: 1
        }

        VXYModelMapper {
            model: root.screenState.trendDots
            series: dots
            xColumn: 0
            yColumn: 1
        }
    }

    // The border on all four sides of the plot.
    Rectangle {
        x: chart.x + chart.plotArea.x
        y: chart.y + chart.plotArea.y
        width: chart.plotArea.width
        height: chart.plotArea.height
        color: "transparent"
        border.width: 1
        border.color: Colors.grey
    }
}
