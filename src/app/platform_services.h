#pragma once

#include <QString>
#include <functional>
#include <vector>

// The platform services the console prepares before its first screen: desktop notifications,
// the standard folders, the local preference store (where the session is kept) and opening
// web addresses. Each registers in its own guard: one that fails is logged and skipped.
class PlatformServices {
public:
    struct Registration {
        QString name;
        std::function<void()> prepare; // throws std::exception on failure
    };

    static std::vector<Registration> standard();
    // Returns how many registered.
    static int registerAll(const std::vector<Registration> &registrations);
};
