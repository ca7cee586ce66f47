#pragma once

#include "core/velora_server.h"

#include <QString>
#include <QStringList>

namespace vserver {

// The demo's accounts: the admin named on the command line, three staff members and eight
// messengers, among them the awkward cases the console has to cope with (a disabled messenger,
// one without a name, one whose role is written in lower case).
class DemoAccounts {
public:
    struct Created {
        QString adminId;
        QStringList staffIds;
        QStringList messengerIds; // in creation order
    };

    // Same names, phones, roles and ids for the same seed number. Passwords other than the
    // admin's are random: nobody is meant to sign in as the demo's staff or messengers.
    static bool create(ServerContext &ctx, quint32 seedNumber, Created *created, QString *error);
};

} // namespace vserver
