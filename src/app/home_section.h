#pragma once

#include <QString>
#include <QUrl>
#include <array>

// One destination of the home shell. Each section's screen is loaded by URL, so a section's
// real screen replaces its placeholder by changing `screen` in home_section.cpp.
struct HomeSection {
    QString railLabel;
    QString barLabel;
    char16_t icon;             // not selected
    char16_t selectedIcon;     // selected
    bool iconOutlined;         // `icon` is drawn from the outlined icon font
    bool selectedIconOutlined; // and `selectedIcon`
    QUrl screen;
    // The operation of the section's state object that F5 runs: the same one as its own refresh
    // control. Empty where the section offers no refresh.
    const char *refresh;
};

// The eight sections, in their fixed order; index 0 (Dashboard) is shown first.
const std::array<HomeSection, 8> &homeSections();
