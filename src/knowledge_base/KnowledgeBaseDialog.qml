import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velora

// The form of one knowledge base entry, new ("Nueva Entrada") or edited ("Editar Entrada").
// It shows and edits the KnowledgeBaseDialogState it was opened with; the checks, the save and
// its messages live there. Closes on a successful save, on "Cancelar", Escape or a click beside
// it; the screen reloads its list however it closes.
Popup {
    id: dialog

    property KnowledgeBaseDialogState form

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(600, parent ? parent.width - 32 : 600)
    height: Math.min(content.implicitHeight + topPadding + bottomPadding, parent ? parent.height - 32 : 800)
    modal: true
    focus: true
    padding: 24
    rightPadding: 8
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    onOpened: {
        scroller.contentY = 0
        keywordsField.forceActiveFocus()
    }

    Connections {
        target: dialog.form

        function onCloseRequested() {
            dialog.close()
        }
    }

    background: DialogSurface {}
    // The fields' floating labels sit on the dialog's surface.
    Material.background: Theme.surfaceContainerHigh

    // A child rather than the contentItem itself: the ids inside would make the popup build
    // its contentItem eagerly instead of deferring it.
    Flickable {
        id: scroller

        anchors.fill: parent
        clip: true
        Accessible.role: Accessible.Dialog
        Accessible.name: title.text
        contentWidth: width
        contentHeight: content.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            policy: scroller.contentHeight > scroller.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        Connections {
            target: scroller.Window.window

            function onActiveFocusItemChanged() {
                // Keeps the control that took the keyboard focus in view.
                Scrolling.reveal(scroller, scroller.Window.activeFocusItem, 16)
            }
        }

        ColumnLayout {
            id: content

            width: scroller.width - 16
            spacing: 16

            Label {
                id: title

                objectName: "dialogTitle"
                Layout.fillWidth: true
                Layout.bottomMargin: 8
                textFormat: Text.PlainText
                text: dialog.form ? dialog.form.title : ""
                font.pixelSize: 24
                font.bold: true
                wrapMode: Text.Wrap
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            OutlinedTextField {
                id: keywordsField

                objectName: "keywordsField"
                Layout.fillWidth: true
                Layout.topMargin: 8
                label: "Keywords (separados por comas)"
                hint: "envio, entrega, delivery"
                text: dialog.form ? dialog.form.keywords : ""
                errorText: dialog.form ? dialog.form.keywordsError : ""
                onTextChanged: if (dialog.form)
                    dialog.form.keywords = text
            }

            OutlinedTextArea {
                objectName: "answerField"
                Layout.fillWidth: true
                label: "Respuesta"
                hint: "Respuesta que verá el cliente..."
                lines: 5
                text: dialog.form ? dialog.form.answer : ""
                errorText: dialog.form ? dialog.form.answerError : ""
                onTextChanged: if (dialog.form)
                    dialog.form.answer = text
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 16

                OutlinedTextField {
                    objectName: "priorityField"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.alignment: Qt.AlignTop
                    label: "Prioridad"
                    hint: "50"
                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                    text: dialog.form ? dialog.form.priority : ""
                    errorText: dialog.form ? dialog.form.priorityError : ""
                    onTextChanged: if (dialog.form)
                        dialog.form.priority = text
                }

                OutlinedTextField {
                    objectName: "categoryField"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.alignment: Qt.AlignTop
                    label: "Categoría (opcional)"
                    hint: "shipping"
                    text: dialog.form ? dialog.form.category : ""
                    onTextChanged: if (dialog.form)
                        dialog.form.category = text
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.bottomMargin: 8
                spacing: 16

                Label {
                    Layout.fillWidth: true
                    text: "Activo"
                    font.pixelSize: 16
                    color: Theme.onSurface
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                ToggleSwitch {
                    objectName: "activeSwitch"
                    checked: dialog.form ? dialog.form.active : true
                    Accessible.name: "Activo"
                    onToggled: if (dialog.form)
                        dialog.form.active = checked
                }
            }

            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 16

                TextButton {
                    objectName: "cancelButton"
                    text: "Cancelar"
                    enabled: dialog.form !== null && !dialog.form.saving
                    onClicked: dialog.close()
                }

                FilledButton {
                    id: saveButton

                    objectName: "saveButton"
                    text: dialog.form ? dialog.form.saveLabel : ""
                    enabled: dialog.form !== null && !busy
                    busy: dialog.form !== null && dialog.form.saving
                    // Saving looks disabled, with the console's teal spinner in the label's place.
                    busyFill: Theme.disabledContainer
                    spinnerColor: Colors.teal
                    spinnerName: "savingIndicator"
                    onClicked: dialog.form.save()
                }
            }
        }
    }
}
