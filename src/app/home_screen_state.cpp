#include "app/home_screen_state.h"

#include "app/auth_service.h"
#include "app/home_section.h"
#include "app/my_app.h"
#include "common/log_categories.h"
#include "orders/pending_orders.h"

#include <QDebug>
#include <QMetaMethod>
#include <QVariantMap>

HomeScreenState::HomeScreenState(QObject *parent)
    : QObject(parent)
{
    if (MyApp *app = MyApp::instance()) {
        PendingOrders *pending = app->service<PendingOrders>();
        pending->start();
        connect(pending, &PendingOrders::orderRequested, this, [this] { select(ordersIndex()); });
    }
}

HomeScreenState::~HomeScreenState()
{
    if (MyApp *app = MyApp::instance(); app && app->hasService<PendingOrders>())
        app->service<PendingOrders>()->stop();
}

int HomeScreenState::ordersIndex()
{
    const auto &sections = homeSections();
    for (size_t i = 0; i < sections.size(); ++i) {
        if (sections[i].screen.path().contains(QLatin1String("/orders/")))
            return int(i);
    }
    return -1;
}

void HomeScreenState::select(int index)
{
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

bool HomeScreenState::canRefresh() const
{
    return homeSections()[size_t(m_selectedIndex)].refresh != nullptr;
}

QVariantList HomeScreenState::refreshShortcuts()
{
    return {QStringLiteral("F5"), QStringLiteral("Ctrl+R")};
}

bool HomeScreenState::refresh(QObject *section) const
{
    const char *operation = homeSections()[size_t(m_selectedIndex)].refresh;
    if (!section || !operation)
        return false;
    for (QObject *child : section->children()) {
        const QMetaObject *type = child->metaObject();
        const int index = type->indexOfMethod(operation);
        if (index < 0)
            continue;
        if (child->property("loading").toBool())
            return false;
        return type->method(index).invoke(child, Qt::DirectConnection);
    }
    return false;
}

void HomeScreenState::setWindowWidth(qreal width)
{
    if (width == m_windowWidth)
        return;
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
