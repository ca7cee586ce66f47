import QtQuick

// Stands in for the section's screen until it is built (see app/home_section.cpp).
Item {
    objectName: "SendNotificationsScreen"
    Accessible.role: Accessible.Pane
    Accessible.name: "SendNotificationsScreen"
}
