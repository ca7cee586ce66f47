#pragma once

#include "common/first_frame_start.h"
#include "common/section_state.h"
#include "knowledge_base/knowledge_base_dialog.h"
#include "knowledge_base/knowledge_base_entry.h"
#include "knowledge_base/knowledge_base_list_model.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QString>
#include <QtQml/qqmlregistration.h>

class KnowledgeBaseService;

// The state of the "Knowledge Base" section: the search text, the entries shown for it, and
// the entry dialog while one is open. The entries come from the KnowledgeBaseService its context
// shares, whose list outlives the section: a new visit shows the previous list as soon as it has
// its context.
//
// The shown list changes only by filtering the service's list for the search text, and by one
// rule applied on every notification of the service: with an empty search and nothing shown,
// the service's list is shown as it stands. Writes report in snack messages while the section
// is open; a reply after it has closed shows nothing.
class KnowledgeBaseScreenState : public SectionState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(KnowledgeBaseListModel *entries READ entries CONSTANT)
    // What shows when no entry does: "No se encontraron resultados" while searching, else
    // "No hay entradas".
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY searchTextChanged)
    // The open entry dialog, or null.
    Q_PROPERTY(KnowledgeBaseDialogState *entryDialog READ entryDialog NOTIFY entryDialogChanged)
    // The window the section is drawn in: its first frame starts the first load.
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)

public:
    explicit KnowledgeBaseScreenState(QObject *parent = nullptr);

    bool loading() const override;
    const QString &searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    KnowledgeBaseListModel *entries() { return &m_shown; }
    const QList<KnowledgeBaseEntry> &shownEntries() const { return m_shown.entries(); }
    QString emptyText() const;
    KnowledgeBaseDialogState *entryDialog() const { return m_dialog; }
    QQuickWindow *window() const { return m_firstFrame.window(); }
    void setWindow(QQuickWindow *window);

    // Reloads the service's list and, once that succeeds, filters it again. A failure goes to
    // the diagnostic log only; the shown list stays as it was. `loading` is the service's.
    Q_INVOKABLE void loadEntries();
    // The shown list becomes the service's entries that match the search text.
    void filterEntries();

    // Opens the entry dialog for the shown entry with that id, or for a new entry when the id
    // is empty (or no longer shown).
    Q_INVOKABLE void showAddEditDialog(const QString &id = QString());
    // The view closed the dialog, whichever way: the list is reloaded.
    Q_INVOKABLE void entryDialogClosed();
    // After the user confirmed: deletes the entry, then reports and reloads.
    Q_INVOKABLE void deleteEntry(const QString &id);
    // A card's switch: stores the new value, then reloads. The card keeps showing the stored
    // value until the reloaded list is shown.
    Q_INVOKABLE void setEntryActive(const QString &id, bool active);

    // Opening: the first load, once the window has drawn the section. Until then a new visit
    // shows the list the service kept from the last one.
    void open() override;

signals:
    void searchTextChanged();
    void entryDialogChanged();
    void windowChanged();

protected:
    void useContext(SectionContext &context) override;

private:
    void applyFillRule();

    KnowledgeBaseService *m_service = nullptr;
    KnowledgeBaseListModel m_shown;
    QString m_searchText;
    QPointer<KnowledgeBaseDialogState> m_dialog;
    FirstFrameStart m_firstFrame{this, [this] { loadEntries(); }};
};
