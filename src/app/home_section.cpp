/*
 * Holds the fixed table of home sections, built on the first call and shared by reference
 * afterwards. A row's position is its identity: selection, the Ctrl shortcuts and the orders
 * lookup in HomeScreenState all work with that index, so reordering rows changes them together.
 */
#include "app/home_section.h"

#include "common/material_icons.h"

const std::array<HomeSection, 8> &homeSections()
{
    // The two flags follow the two glyphs: Dashboard uses one glyph, outlined until selected,
    // while Mensajeros swaps between two glyphs of the filled font. The last field is looked up by
    // name at run time, so it must match an invokable method's signature, parentheses included; a
    // misspelling compiles but makes refresh() return false.
    static const std::array<HomeSection, 8> sections{{
        {QStringLiteral("Dashboard"), QStringLiteral("Dashboard"), icon::dashboard, icon::dashboard, true,
         false, QUrl(QStringLiteral("qrc:/Velora/dashboard/DashboardScreen.qml")), "reload()"},
        {QStringLiteral("Knowledge Base"), QStringLiteral("Knowledge Base"), icon::questionAnswer,
         icon::questionAnswer, true, false,
         QUrl(QStringLiteral("qrc:/Velora/knowledge_base/KnowledgeBaseScreen.qml")), nullptr},
        {QStringLiteral("Pedidos"), QStringLiteral("Pedidos"), icon::shoppingBag, icon::shoppingBag, true,
         false, QUrl(QStringLiteral("qrc:/Velora/orders/OrdersDashboardScreen.qml")), "refresh()"},
        {QStringLiteral("Mensajeros"), QStringLiteral("Mensajero"), icon::deliveryDining, icon::localShipping,
         false, false, QUrl(QStringLiteral("qrc:/Velora/deliveries/DeliveryTrackingScreen.qml")),
         "loadDeliveries()"},
        {QStringLiteral("SendNotifications"), QStringLiteral("SendNotifications"), icon::notifications,
         icon::notifications, true, false,
         QUrl(QStringLiteral("qrc:/Velora/messengers/SendNotificationsScreen.qml")), nullptr},
        {QStringLiteral("MessengerStatus"), QStringLiteral("MessengerStatus"), icon::chatBubbleOutline,
         icon::message, false, true, QUrl(QStringLiteral("qrc:/Velora/messengers/MessengerStatusScreen.qml")),
         "fetchMessengersStatus()"},
        {QStringLiteral("Usuarios"), QStringLiteral("Usuarios"), icon::personOutline, icon::verifiedUser,
         false, false, QUrl(QStringLiteral("qrc:/Velora/users/AdminUsersListScreen.qml")), "fetchUsers()"},
        {QStringLiteral("Bot Manager"), QStringLiteral("Bot Manager"), icon::cloudDone, icon::cloud, true,
         false, QUrl(QStringLiteral("qrc:/Velora/bot/BotControlScreen.qml")), "loadSettings()"},
    }};
    return sections;
}
