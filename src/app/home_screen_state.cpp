#include "app/home_screen_state.h"

#include "app/auth_service.h"
#include "app/home_section.h"
#include "app/my_app.h"
#include "orders/pending_orders.h"

#include <QDebug>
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
        list.append(QVariantMap{{QStringLiteral("railLabel"), section.railLabel},
                                {QStringLiteral("barLabel"), section.barLabel},
                                {QStringLiteral("icon"), QString(QChar(section.icon))},
                                {QStringLiteral("selectedIcon"), QString(QChar(section.selectedIcon))},
                                {QStringLiteral("iconOutlined"), section.iconOutlined},
                                {QStringLiteral("selectedIconOutlined"), section.selectedIconOutlined}});
    }
    return list;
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
            qInfo().noquote() << "Error al cerrar sesión:" << result.error();
            return;
        }
        emit loggedOut();
    });
}
