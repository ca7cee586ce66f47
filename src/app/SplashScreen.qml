import QtQuick
import Velora

// Brand-coloured splash with logo, name and a busy ring; after the pause it hands over to
// home (signed in) or login. The brand colour is the window's own while the splash is shown
// (Main.qml): a clear costs nothing, where a rectangle over the whole window costs a software
// renderer a shader and a million shaded pixels before the first frame.
Item {
    id: splash

    signal finished(string route)

    objectName: "splashScreen"

    SplashScreenState {
        id: state
        onFinished: route => splash.finished(route)
    }

    Column {
        anchors.centerIn: parent

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 120
            height: 120
            radius: 30
            color: "white"

            Image {
                anchors.centerIn: parent
                width: 84
                height: 84
                // Drawn at its own size: no scaling and no mipmaps, which cost a software renderer
                // about a third of a second before the first frame.
                source: "qrc:/Velora/assets/logo/splash-logo.png"
                Accessible.role: Accessible.Graphic
                Accessible.name: "Velora"
            }
        }

        Item {
            width: 1
            height: 24
        }

        ReadableText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Velora"
            // Hinted glyphs from the font rasteriser: cheaper to make before the first frame than
            // distance-field glyphs, and crisp at a size that never changes.
            renderType: Text.NativeRendering
            color: "white"
            font.pixelSize: 28
            font.bold: true
        }

        Item {
            width: 1
            height: 8
        }

        ReadableText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Panel de Administración"
            renderType: Text.NativeRendering
            color: Qt.rgba(1, 1, 1, 0.7)
            font.pixelSize: 16
        }

        Item {
            width: 1
            height: 48
        }

        DotRingIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 50
            color: "white"
        }
    }
}
