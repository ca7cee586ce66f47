import QtQuick
import Velora

// The message under a form field that failed its check. An alert, so that a screen reader
// announces it as it appears or changes its words; the field carries it as its description too.
Text {
    textFormat: Text.PlainText
    objectName: "errorText"
    visible: text.length > 0
    color: Theme.error
    font.pixelSize: 12
    wrapMode: Text.Wrap
    Accessible.role: Accessible.AlertMessage
    Accessible.name: text
}
