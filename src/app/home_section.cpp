/*
 * Holds the table of the home shell's destinations and finds a section's place in it. A section's
 * position in the table serves as its index elsewhere, for the selection and for the keyboard
 * shortcut, so the order of the entries matters. Code that means one particular section should ask
 * homeSectionIndex() by identity and not write down a number.
 */
#include "app/home_section.h"

#include "common/material_icons.h"

#include <array>

namespace {

QUrl screenUrl(const char *file)
{
    // For example, "dashboard/DashboardScreen.qml" becomes
    // "qrc:/Velora/dashboard/DashboardScreen.qml". The path is read as Latin-1, and must match the
    // resource's path exactly.
    return QUrl(QStringLiteral("qrc:/Velora/") + QLatin1String(file));
}

} // namespace

std::span<const HomeSection> homeSections()
{
    using Id = HomeSection::Id;
    // Built on the first call and kept until the process ends, so the span returned, which owns
    // nothing, stays valid. The array takes its length from the entries, so adding one needs no
    // count changed. Designated initializers must follow the order of the struct's fields; an
    // outlined flag left out is false, which means the filled font. Deliveries leaves out both
    // flags, while MessengerStatus sets only the one for its selected icon.
    static const std::array sections{
        HomeSection{.id = Id::Dashboard,
                    .railLabel = QStringLiteral("Dashboard"),
                    .barLabel = QStringLiteral("Dashboard"),
                    .icon = icon::dashboard,
                    .selectedIcon = icon::dashboard,
                    .iconOutlined = true,
                    .screen = screenUrl("dashboard/DashboardScreen.qml")},
        HomeSection{.id = Id::KnowledgeBase,
                    .railLabel = QStringLiteral("Knowledge Base"),
                    .barLabel = QStringLiteral("Knowledge Base"),
                    .icon = icon::questionAnswer,
                    .selectedIcon = icon::questionAnswer,
                    .iconOutlined = true,
                    .screen = screenUrl("knowledge_base/KnowledgeBaseScreen.qml")},
        HomeSection{.id = Id::Orders,
                    .railLabel = QStringLiteral("Pedidos"),
                    .barLabel = QStringLiteral("Pedidos"),
                    .icon = icon::shoppingBag,
                    .selectedIcon = icon::shoppingBag,
                    .iconOutlined = true,
                    .screen = screenUrl("orders/OrdersDashboardScreen.qml")},
        HomeSection{.id = Id::Deliveries,
                    .railLabel = QStringLiteral("Mensajeros"),
                    .barLabel = QStringLiteral("Mensajero"),
                    .icon = icon::deliveryDining,
                    .selectedIcon = icon::localShipping,
                    .screen = screenUrl("deliveries/DeliveryTrackingScreen.qml")},
        HomeSection{.id = Id::SendNotifications,
                    .railLabel = QStringLiteral("SendNotifications"),
                    .barLabel = QStringLiteral("SendNotifications"),
                    .icon = icon::notifications,
                    .selectedIcon = icon::notifications,
                    .iconOutlined = true,
                    .screen = screenUrl("messengers/SendNotificationsScreen.qml")},
        HomeSection{.id = Id::MessengerStatus,
                    .railLabel = QStringLiteral("MessengerStatus"),
                    .barLabel = QStringLiteral("MessengerStatus"),
                    .icon = icon::chatBubbleOutline,
                    .selectedIcon = icon::message,
                    .selectedIconOutlined = true,
                    .screen = screenUrl("messengers/MessengerStatusScreen.qml")},
        HomeSection{.id = Id::Users,
                    .railLabel = QStringLiteral("Usuarios"),
                    .barLabel = QStringLiteral("Usuarios"),
                    .icon = icon::personOutline,
                    .selectedIcon = icon::verifiedUser,
                    .screen = screenUrl("users/AdminUsersListScreen.qml")},
        HomeSection{.id = Id::Bot,
                    .railLabel = QStringLiteral("Bot Manager"),
                    .barLabel = QStringLiteral("Bot Manager"),
                    .icon = icon::cloudDone,
                    .selectedIcon = icon::cloud,
                    .iconOutlined = true,
                    .screen = screenUrl("bot/BotControlScreen.qml")},
    };
    return sections;
}

// Searches from the front and returns the first match: Orders is the third entry, so its index is
// 2 and its shortcut Ctrl+3. Moving an entry changes both without any change here.
int homeSectionIndex(HomeSection::Id id)
{
    const std::span<const HomeSection> sections = homeSections();
    for (size_t i = 0; i < sections.size(); ++i) {
        if (sections[i].id == id)
            return int(i);
    }
    // Reached only if an Id has no entry in the table. HomeScreenState::select() ignores a
    // negative index, so a request for such a section would leave the current one shown.
    return -1;
}
