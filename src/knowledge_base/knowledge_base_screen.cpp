#include "knowledge_base/knowledge_base_screen.h"

#include "app/my_app.h"
#include "app/snack_queue.h"
#include "common/log_categories.h"
#include "common/palette.h"
#include "knowledge_base/knowledge_base_service.h"

#include <QDebug>

namespace {

void showSnack(const QString &text, QRgb background)
{
    MyApp::instance()->snacks()->show(text, QColor::fromRgba(background));
}

} // namespace

KnowledgeBaseScreenState::KnowledgeBaseScreenState(QObject *parent)
    : QObject(parent)
    , m_service(MyApp::instance()->service<KnowledgeBaseService>())
    , m_shown(this)
    , m_loading(m_service->isLoading())
{
    connect(m_service, &KnowledgeBaseService::changed, this, &KnowledgeBaseScreenState::serviceChanged);
    applyFillRule();
}

bool KnowledgeBaseScreenState::loading() const
{
    return m_loading;
}

void KnowledgeBaseScreenState::serviceChanged()
{
    applyFillRule();
    if (m_service->isLoading() != m_loading) {
        m_loading = m_service->isLoading();
        emit loadingChanged();
    }
}

void KnowledgeBaseScreenState::applyFillRule()
{
    if (m_searchText.isEmpty() && m_shown.count() == 0 && !m_service->entries().isEmpty())
        m_shown.setEntries(m_service->entries());
}

void KnowledgeBaseScreenState::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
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
    m_shown.setEntries(m_service->searchEntries(m_searchText));
    applyFillRule();
}

void KnowledgeBaseScreenState::loadEntries()
{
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
    m_dialog = new KnowledgeBaseDialogState(std::move(edited), m_service, this);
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
            showSnack(QStringLiteral("Error: ") + deleted.error(), palette::red);
            return;
        }
        showSnack(QStringLiteral("Entrada eliminada"), palette::green);
        loadEntries();
    });
}

void KnowledgeBaseScreenState::setEntryActive(const QString &id, bool active)
{
    m_service->toggleActive(id, active, this, [this](const Result<void> &switched) {
        if (switched.ok())
            loadEntries();
        else
            showSnack(QStringLiteral("Error: ") + switched.error(), palette::red);
    });
}

void KnowledgeBaseScreenState::setWindow(QQuickWindow *window)
{
    if (m_firstFrame.setWindow(window))
        emit windowChanged();
}

void KnowledgeBaseScreenState::componentComplete()
{
    // Until the first frame, a new visit shows the list the service kept from the last one.
    m_firstFrame.componentComplete();
}
