#pragma once

#include <QString>
#include <QUrl>
#include <span>

// One destination of the home shell: how the rail and the bottom bar show it, and the screen
// the shell loads for it. What a section offers (its loading flag, its refresh) its state says
// itself.
struct HomeSection {
    // The sections by identity, whatever their place in the rail.
    enum class Id {
        Dashboard,
        KnowledgeBase,
        Orders,
        Deliveries,
        SendNotifications,
        MessengerStatus,
        Users,
        Bot
    };

    Id id;
    QString railLabel;
    QString barLabel;
    char16_t icon;                     // not selected
    char16_t selectedIcon;             // selected
    bool iconOutlined = false;         // `icon` is drawn from the outlined icon font
    bool selectedIconOutlined = false; // and `selectedIcon`
    QUrl screen;
};

// The sections in rail order, the first one shown first; how many there are is this table's
// length.
std::span<const HomeSection> homeSections();
// The place of that section in the rail.
int homeSectionIndex(HomeSection::Id id);
