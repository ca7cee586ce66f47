pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Velora

// The "Dashboard" section: while a load runs, the loading indicator alone; after a failed one,
// the error with "Reintentar"; otherwise the page of figures and charts of the chosen period,
// which reloads when pulled down past its top (the home shell's F5 runs the same reload).
Item {
    id: screen

    // What the section may use of the console, handed over by whoever shows it.
    required property SectionContext context

    objectName: "DashboardScreen"

    readonly property real pullToRefresh: 72

    DashboardScreenState {
        id: dashboardState

        objectName: "dashboardState"
        context: screen.context

        window: screen.Window.window
        windowWidth: screen.Window.width
    }

    LoadingIndicator {
        objectName: "loadingIndicator"
        anchors.centerIn: parent
        visible: dashboardState.view === DashboardScreenState.Loading
    }

    ColumnLayout {
        objectName: "errorView"
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 560)
        visible: dashboardState.view === DashboardScreenState.Error
        spacing: 0

        Label {
            Layout.alignment: Qt.AlignHCenter
            text: Icons.errorOutline
            font.family: MyApp.iconFontFamily
            font.pixelSize: 64
            color: Colors.red
            Accessible.ignored: true
        }

        Label {
            objectName: "errorText"
            Layout.topMargin: 16
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: dashboardState.errorText
            color: Theme.onSurface
        }

        FilledButton {
            objectName: "retryButton"
            Layout.topMargin: 16
            Layout.alignment: Qt.AlignHCenter
            text: "Reintentar"
            onClicked: dashboardState.reload()
        }
    }

    Label {
        // Shows how far the page has been pulled; past the threshold, letting go reloads.
        anchors.horizontalCenter: parent.horizontalCenter
        y: 8
        visible: page.visible && page.contentY < 0
        opacity: Math.min(1, -page.contentY / screen.pullToRefresh)
        rotation: 360 * opacity
        text: Icons.refresh
        font.family: MyApp.iconFontFamily
        font.pixelSize: 28
        color: MyApp.brandColor
        Accessible.ignored: true
    }

    Flickable {
        id: page

        objectName: "dashboardPage"
        anchors.fill: parent
        visible: dashboardState.view === DashboardScreenState.Page
        contentWidth: width
        contentHeight: content.implicitHeight + 32
        boundsBehavior: Flickable.DragAndOvershootBounds
        Accessible.role: Accessible.Pane
        Accessible.name: "Dashboard"
        onDragEnded: {
            if (contentY < -screen.pullToRefresh)
                dashboardState.reload();
        }

        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: content

            x: 16
            y: 16
            width: page.width - 32
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                spacing: 16

                Label {
                    Layout.fillWidth: true
                    text: "Dashboard"
                    font.pixelSize: 24
                    font.bold: true
                    color: Theme.onSurface
                    elide: Text.ElideRight
                    Accessible.role: Accessible.Heading
                }

                IconButton {
                    objectName: "exportCsvButton"
                    visible: dashboardState.canExport
                    text: Icons.fileDownload
                    label: "Exportar CSV"
                    ToolTip.visible: hovered || visualFocus
                    onClicked: saveDialog.ask("csv")
                }

                IconButton {
                    objectName: "exportPdfButton"
                    visible: dashboardState.canExport
                    text: Icons.pictureAsPdf
                    label: "Exportar PDF"
                    ToolTip.visible: hovered || visualFocus
                    onClicked: saveDialog.ask("pdf")
                }

                DropDown {
                    objectName: "periodChoice"
                    implicitWidth: 190
                    model: dashboardState.periodLabels
                    currentIndex: dashboardState.selectedPeriodIndex
                    focus: true
                    focusPolicy: Qt.StrongFocus
                    Accessible.name: displayText
                    onActivated: index => dashboardState.choosePeriod(index)
                }
            }

            GridLayout {
                id: grid

                objectName: "statGrid"
                Layout.topMargin: 24
                Layout.fillWidth: true
                visible: dashboardState.hasStats
                columns: dashboardState.gridColumns
                columnSpacing: 16
                rowSpacing: 16

                readonly property real cardWidth: (width - (columns - 1) * columnSpacing) / columns

                Repeater {
                    model: dashboardState.statCards

                    StatCard {
                        required property var modelData

                        objectName: "statCard"

                        Layout.fillWidth: true
                        Layout.preferredWidth: grid.cardWidth
                        Layout.preferredHeight: grid.cardWidth / dashboardState.cardAspectRatio
                        title: modelData.title
                        value: modelData.value
                        icon: modelData.icon
                        accent: modelData.color
                    }
                }
            }

            DashboardChartCard {
                objectName: "statusCard"
                Layout.topMargin: 24
                Layout.fillWidth: true
                visible: dashboardState.hasStats
                title: "Estado de Pedidos"

                OrderStatusChart {
                    objectName: "statusChart"
                    anchors.fill: parent
                    slices: dashboardState.statusSlices
                }
            }

            DashboardChartCard {
                objectName: "trendCard"
                Layout.topMargin: 24
                Layout.fillWidth: true
                visible: dashboardState.hasStats && dashboardState.hasTrend
                title: "Tendencia de Ventas"

                SalesTrendChart {
                    objectName: "trendChart"
                    anchors.fill: parent
                    screenState: dashboardState
                }
            }
        }
    }

    // The platform's save dialog, offering a name of the period and the documents folder.
    FileDialog {
        id: saveDialog

        property string format: "csv"

        function ask(kind) {
            format = kind
            selectedFile = dashboardState.suggestedFile(kind)
            open()
        }

        objectName: "exportDialog"
        title: format === "csv" ? "Exportar CSV" : "Exportar PDF"
        fileMode: FileDialog.SaveFile
        defaultSuffix: format
        nameFilters: format === "csv" ? ["CSV (*.csv)"] : ["PDF (*.pdf)"]
        onAccepted: {
            if (format === "csv")
                dashboardState.exportCsv(selectedFile)
            else
                dashboardState.exportPdf(selectedFile)
        }
    }
}
