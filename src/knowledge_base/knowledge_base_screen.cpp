#include "knowledge_base/knowledge_base_screen.h"

#include "common/log_categories.h"
#include "common/section_context.h"
#include "common/snack_queue.h"
#include "knowledge_base/knowledge_base_service.h"

#include <QDebug>

KnowledgeBaseScreenState::KnowledgeBaseScreenState(QObject *parent)
    : SectionState(Refresh::None, parent)
    , m_shown(this)
{
}

void KnowledgeBaseScreenState::useContext(SectionContext &context)
{
    m_service = context.shared<KnowledgeBaseService>();
    connect(m_service, &KnowledgeBaseService::changed, this, &KnowledgeBaseScreenState::applyFillRule);
    connect(m_service, &KnowledgeBaseService::loadingChanged, this,
            &KnowledgeBaseScreenState::loadingChanged);
    applyFillRule();
    if (loading())
        emit loadingChanged();
}

bool KnowledgeBaseScreenState::loading() const
{
    return m_service && m_service->isLoading();
}

void KnowledgeBaseScreenState::applyFillRule()
{
    if (m_service && m_searchText.isEmpty() && m_shown.count() == 0 && !m_service->entries().isEmpty())
        m_shown.setEntries(m_service->entries());
}

void KnowledgeBaseScreenState::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    // emptyText is notified by this signal too, so m_searchText has to hold the new text before it
    // is emitted.
    emit searchTextChanged();
    filterEntries();
}

QString KnowledgeBaseScreenState::emptyText() const
{
    return m_searchText.isEmpty() ? QStringLiteral("No hay entradas")
                                  : QStringLiteral("No se encontraron resultados");
}

void KnowledgeBaseScreenState::filterEntries()
{
    if (!m_service)
        return;
    m_shown.setEntries(m_service->searchEntries(m_searchText));
    applyFillRule();
}

void KnowledgeBaseScreenState::loadEntries()
{
    if (!m_service)
        return;
    m_service->loadEntries(this, [this](const Result<void> &loaded) {
        if (loaded.ok())
            filterEntries();
        else
            qCInfo(lcKnowledgeBase).noquote()
                << QStringLiteral("Error loading the knowledge base: ") + loaded.error();
    });
}

void KnowledgeBaseScreenState::showAddEditDialog(const QString &id)
{
    std::optional<KnowledgeBaseEntry> edited;
    if (!id.isEmpty()) {
        for (const KnowledgeBaseEntry &entry : shownEntries()) {
            if (entry.id() == id) {
                edited = entry;
                break;
            }
        }
    }
    // One dialog at a time; the previous state goes once the new one is in place.
    KnowledgeBaseDialogState *previous = m_dialog;
    if (previous)
        previous->markClosed();
    m_dialog = new KnowledgeBaseDialogState(std::move(edited), context(), this);
    emit entryDialogChanged();
    if (previous)
        previous->deleteLater();
}

void KnowledgeBaseScreenState::entryDialogClosed()
{
    if (m_dialog)
        m_dialog->markClosed();
    loadEntries();
}

void KnowledgeBaseScreenState::deleteEntry(const QString &id)
{
    m_service->deleteEntry(id, this, [this](const Result<void> &deleted) {
        if (!deleted.ok()) {
            context()->messages().show(SnackMessage::Error, QStringLiteral("Error: ") + deleted.error());
            return;
        }
        context()->messages().show(SnackMessage::Success, QStringLiteral("Entrada eliminada"));
        loadEntries();
    });
}

void KnowledgeBaseScreenState::setEntryActive(const QString &id, bool active)
{
    m_service->toggleActive(id, active, this, [this](const Result<void> &switched) {
        if (switched.ok())
            loadEntries();
        else
            context()->messages().show(SnackMessage::Error, QStringLiteral("Error: ") + switched.error());
    });
}

void KnowledgeBaseScreenState::setWindow(QQuickWindow *window)
{
    if (m_firstFrame.setWindow(window))
        emit windowChanged();
}

void KnowledgeBaseScreenState::open()
{
    m_firstFrame.componentComplete();
}
