import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velora

// The application window: splash first, then login or home; every move replaces the screen,
// so there is no way back. Snack messages show above whichever screen is there.
ApplicationWindow {
    id: window

    width: 1280
    height: 800
    minimumWidth: 360
    minimumHeight: 480
    visible: true
    title: MyApp.title
    color: Theme.surface
    font.family: MyApp.fontFamily
    font.pixelSize: 14

    Material.theme: Material.Light
    Material.primary: MyApp.brandColor
    Material.accent: MyApp.brandColor
    Material.foreground: Theme.onSurface
    Material.background: Theme.surface

    function navigate(route) {
        stack.replace(null, route === "/home" ? homeScreen : loginScreen, {}, StackView.Immediate)
    }

    StackView {
        id: stack
        objectName: "screens"
        anchors.fill: parent
        initialItem: splashScreen
    }

    Component {
        id: splashScreen
        SplashScreen {
            onFinished: route => window.navigate(route)
        }
    }

    Component {
        id: loginScreen
        LoginScreen {
            onSignedIn: window.navigate("/home")
        }
    }

    Component {
        id: homeScreen
        HomeScreen {
            onLoggedOut: window.navigate("/login")
        }
    }

    SnackBar {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        z: 100
    }
}
