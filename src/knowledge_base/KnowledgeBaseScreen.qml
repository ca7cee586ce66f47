pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Velora

// The "Knowledge Base" section: the search field and "Nueva Entrada" above one card per shown
// entry, or the empty view; only the spinner while the list loads. What is shown, filtered and
// written is decided by KnowledgeBaseScreenState; this file lays it out.
Item {
    id: screen

    // What the section may use of the console, handed over by whoever shows it.
    required property SectionContext context

    objectName: "KnowledgeBaseScreen"
    Accessible.role: Accessible.Pane
    Accessible.name: "Knowledge Base"

    KnowledgeBaseScreenState {
        id: knowledgeBase

        objectName: "knowledgeBaseState"
        context: screen.context
        window: screen.Window.window
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Hidden while the list loads; what was typed stays.
        RowLayout {
            objectName: "searchRow"
            visible: !knowledgeBase.loading
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 16

            OutlinedTextField {
                id: searchField

                objectName: "searchField"
                Layout.fillWidth: true
                hint: "Buscar en Knowledge Base..."
                leadingIcon: Icons.search
                text: knowledgeBase.searchText
                onTextChanged: knowledgeBase.searchText = text
            }

            FilledButton {
                id: addButton

                objectName: "addButton"
                text: "Nueva Entrada"
                glyph: Icons.add
                glyphSize: 20
                radius: 12
                leftPadding: 24
                rightPadding: 24
                topPadding: 16
                bottomPadding: 16
                onClicked: screen.openEntryDialog("")
            }
        }

        SectionListBody {
            objectName: "entriesBody"
            Layout.fillWidth: true
            Layout.fillHeight: true
            loading: knowledgeBase.loading
            model: knowledgeBase.entries
            listName: "entriesList"
            accessibleName: "Entradas"
            list.leftMargin: 16
            list.rightMargin: 16
            emptyIcon: Icons.inbox
            emptyText: knowledgeBase.emptyText
            emptyColor: Colors.grey
            emptySpacing: 16

            delegate: KnowledgeBaseCard {
                id: card

                width: ListView.view.width - 32
                onEditRequested: screen.openEntryDialog(card.entry.id)
                onDeleteRequested: deleteDialog.ask(card.entry.id)
                onActiveToggled: active => knowledgeBase.setEntryActive(card.entry.id, active)
            }
        }
    }

    KnowledgeBaseDialog {
        id: entryDialog

        objectName: "entryDialog"
        form: knowledgeBase.entryDialog
        onClosed: knowledgeBase.entryDialogClosed()
    }

    DeleteEntryDialog {
        id: deleteDialog

        objectName: "deleteDialog"
        onConfirmed: id => knowledgeBase.deleteEntry(id)
    }

    function openEntryDialog(id) {
        knowledgeBase.showAddEditDialog(id)
        entryDialog.open()
    }
}
