import QtQuick
import Velora

// Brand-coloured splash with logo, name and a busy ring; after the pause it hands over to
// home (signed in) or login.
Rectangle {
    id: splash

    signal finished(string route)

    objectName: "splashScreen"
    color: MyApp.brandColor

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
                source: "qrc:/Velora/assets/logo/logo.png"
                // Decoded at the size it is drawn, so it needs no mipmaps: building them cost a
                // software renderer about a third of a second before the first frame.
                sourceSize.width: width * Screen.devicePixelRatio
                sourceSize.height: height * Screen.devicePixelRatio
                fillMode: Image.PreserveAspectFit
                smooth: true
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
