import QtQuick
import Velora

// The container of every modal dialog: Material 3's extra-large corners in the high surface
// container, which stands out from the page by its tone rather than by a shadow.
Rectangle {
    objectName: "dialogSurface"
    radius: Theme.cornerExtraLarge
    color: Theme.surfaceContainerHigh
}
