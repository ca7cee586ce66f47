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
    color: stack.currentItem as SplashScreen ? MyApp.brandColor : Theme.surface
    font.family: MyApp.fontFamily
    font.pixelSize: 14

    Material.theme: Material.Light
    Material.primary: MyApp.brandColor
    Material.accent: MyApp.brandColor
    Material.foreground: Theme.onSurface
    Material.background: Theme.surface

    // The next screen is compiled only when it is needed, so that the splash's first frame
    // waits for nothing but the splash.
    function navigate(route) {
        const screen = stack.replace(null, route === "/home" ? "HomeScreen.qml" : "LoginScreen.qml", {},
                                     StackView.Immediate)
        if (route === "/home")
            screen.loggedOut.connect(() => window.navigate("/login"))
        else
            screen.signedIn.connect(() => window.navigate("/home"))
    }

    StackView {
        id: stack

        objectName: "screens"
        anchors.fill: parent
        // The keyboard focus goes into the screen shown (the login form starts in its e-mail).
        focus: true
        initialItem: SplashScreen {
            onFinished: route => window.navigate(route)
        }
    }

    SnackBar {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: (stack.currentItem as HomeScreen)?.snackClearance ?? 0
    }
}
