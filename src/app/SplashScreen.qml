import QtQuick
import Velora

// Brand-coloured splash with logo, name and a busy ring; after the pause it hands over to
// home (signed in) or login. The brand colour is the window's own while the splash is shown
// (Main.qml): a clear costs nothing, where a rectangle over the whole window costs a software
// renderer a shader and a million shaded pixels before the first frame. What it shows is
// painted into textures (SplashArtwork, the ring), so that the first frame compiles one shader
// for them all; items without drawing give screen readers the words painted under them.
Item {
    id: splash

    signal finished(string route)

    objectName: "splashScreen"

    SplashScreenState {
        id: state
        onFinished: route => splash.finished(route)
    }

    Column {
        // On whole pixels, where the textures are drawn as they were painted.
        x: Math.floor((splash.width - width) / 2)
        y: Math.floor((splash.height - height) / 2)
        spacing: 48

        SplashArtwork {
            id: artwork

            title: "Velora"
            subtitle: "Panel de Administración"

            Item {
                x: artwork.logoRect.x
                y: artwork.logoRect.y
                width: artwork.logoRect.width
                height: artwork.logoRect.height
                Accessible.role: Accessible.Graphic
                Accessible.name: "Velora"
            }

            Item {
                x: artwork.titleRect.x
                y: artwork.titleRect.y
                width: artwork.titleRect.width
                height: artwork.titleRect.height
                Accessible.role: Accessible.StaticText
                Accessible.name: artwork.title
            }

            Item {
                x: artwork.subtitleRect.x
                y: artwork.subtitleRect.y
                width: artwork.subtitleRect.width
                height: artwork.subtitleRect.height
                Accessible.role: Accessible.StaticText
                Accessible.name: artwork.subtitle
            }
        }

        DotRingIndicator {
            x: Math.round((artwork.width - width) / 2)
            size: 50
            color: "white"
        }
    }
}
