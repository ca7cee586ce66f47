/*
 * Keeps the chosen section, the state object of the screen loaded for it and the window's width,
 * and signals their changes to the view. A choice passes through select() to sectionUrl; the view
 * loads that screen and reports it to sectionShown(), and refresh() then works on the state found
 * there. The constructor starts following the pending orders and the destructor stops it, each
 * only if the application root exists.
 */
#include "app/home_screen_state.h"

#include "app/auth_service.h"
#include "app/home_section.h"
#include "app/my_app.h"
#include "common/log_categories.h"
#include "common/section_context.h"
#include "orders/pending_orders.h"

#include <QDebug>
#include <QVariantMap>

HomeScreenState::HomeScreenState(QObject *parent)
    : QObject(parent)
{
    if (MyApp *app = MyApp::instance()) {
        m_sections = app->sections();
        m_pending = m_sections->shared<PendingOrders>();
        m_pending->start();
        connect(m_pending, &PendingOrders::orderRequested, this, [this] { select(ordersIndex()); });
    }
}

HomeScreenState::~HomeScreenState()
{
    // Looked up afresh because m_pending is a plain pointer to a service the root's section
    // context owns: if the root went first, it would dangle.
    if (MyApp *app = MyApp::instance(); app && app->sections()->hasShared<PendingOrders>())
        app->sections()->shared<PendingOrders>()->stop();
}

int HomeScreenState::ordersIndex()
{
    return homeSectionIndex(HomeSection::Id::Orders);
}

void HomeScreenState::select(int index)
{
    // This check keeps m_selectedIndex within the table, which sectionUrl() relies on when it
    // indexes without a check of its own.
    if (index < 0 || index >= int(homeSections().size()) || index == m_selectedIndex)
        return;
    m_selectedIndex = index;
    emit selectedIndexChanged();
}

QUrl HomeScreenState::sectionUrl() const
{
    return homeSections()[size_t(m_selectedIndex)].screen;
}

QVariantList HomeScreenState::sections() const
{
    QVariantList list;
    for (const HomeSection &section : homeSections()) {
        // The list's size before the append is the section's index, so the first entry gets index
        // 0 and Ctrl+1.
        list.append(QVariantMap{{QStringLiteral("shortcut"), sectionShortcut(int(list.size()))},
                                {QStringLiteral("railLabel"), section.railLabel},
                                {QStringLiteral("barLabel"), section.barLabel},
                                {QStringLiteral("icon"), QString(QChar(section.icon))},
                                {QStringLiteral("selectedIcon"), QString(QChar(section.selectedIcon))},
                                {QStringLiteral("iconOutlined"), section.iconOutlined},
                                {QStringLiteral("selectedIconOutlined"), section.selectedIconOutlined}});
    }
    return list;
}

QString HomeScreenState::sectionShortcut(int index)
{
    return QStringLiteral("Ctrl+%1").arg(index + 1);
}

void HomeScreenState::sectionShown(QObject *screen)
{
    // Only direct children count, so a SectionState nested deeper in the screen is not picked up.
    // A null screen, or one without such a child, leaves nothing to refresh.
    SectionState *shown =
        screen ? screen->findChild<SectionState *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (shown == m_shown)
        return;
    // A QPointer, so it turns null by itself when the screen is destroyed, and canRefresh() is
    // then false.
    m_shown = shown;
    emit shownSectionChanged();
}

bool HomeScreenState::canRefresh() const
{
    return m_shown && m_shown->refreshable();
}

QVariantList HomeScreenState::refreshShortcuts()
{
    return {QStringLiteral("F5"), QStringLiteral("Ctrl+R")};
}

bool HomeScreenState::refresh() const
{
    // canRefresh() must come first: it rules out a null m_shown before loading() is called on it.
    if (!canRefresh() || m_shown->loading())
        return false;
    m_shown->refresh();
    return true;
}

void HomeScreenState::setWindowWidth(qreal width)
{
    if (width == m_windowWidth)
        return;
    // The old layout must be read before the width changes. Going from 790 to 810 crosses 800 and
    // emits both signals; going from 810 to 900 emits only the width's.
    const bool wasWide = wideLayout();
    m_windowWidth = width;
    emit windowWidthChanged();
    if (wasWide != wideLayout())
        emit wideLayoutChanged();
}

void HomeScreenState::answerLogout(LogoutAnswer answer)
{
    if (answer != Confirm)
        return;
    MyApp::instance()->service<AuthService>()->signOut(this, [this](const Result<void> &result) {
        if (!result.ok()) {
            qCInfo(lcApp).noquote() << "Error al cerrar sesión:" << result.error();
            return;
        }
        emit loggedOut();
    });
}
