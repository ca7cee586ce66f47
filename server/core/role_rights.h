#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace vserver {

// What each role may do, in one table: the row rules of the market's tables (REST and the change
// feeds), the admin functions and the bot API all read it. A role is the account's
// app_metadata.role, which only the server writes; user_metadata, which is the user's own, gives
// no right. Accounts without a listed role, and callers without a user token, may do nothing.
//
// It is data rather than conditions so that it can be listed, compared and written out (as
// row-level policies of a hosted project, or the table in docs/roles.md).
namespace roles {
inline const QString admin = QStringLiteral("admin");
inline const QString dispatcher = QStringLiteral("Despachador");
inline const QString seller = QStringLiteral("Vendedor");
inline const QString messenger = QStringLiteral("Mensajero");
// The roles an account can be given from the console; "admin" is never among them.
inline const QStringList offered{messenger, seller, dispatcher};
} // namespace roles

// The operations of a table grant, as flags.
enum TableOperation : unsigned {
    Read = 1,
    Insert = 2,
    Update = 4,
    Delete = 8,
};

struct TableGrant {
    QString role;
    QString table;
    unsigned operations = 0; // TableOperation flags
    // Empty: every row. Else the rows whose ownerColumn holds the caller's account id: only those
    // are read, changed or deleted, and a row added or changed must keep the caller there.
    QString ownerColumn;
    QStringList updatableColumns; // the only columns an update may set; empty: any

    bool allows(TableOperation operation) const { return (operations & operation) != 0; }
};

// The right to call an admin function ("assign_order_to_messenger") or the bot API ("bot").
struct CallGrant {
    // What list_users answers: every account, or the messengers alone (what the screens that
    // offer messengers keep).
    enum class Accounts { All, Messengers };

    QString role;
    QString call;
    Accounts accounts = Accounts::All;
};

class RoleRights {
public:
    static inline const QString botApi = QStringLiteral("bot");

    static const QList<TableGrant> &tableGrants();
    static const QList<CallGrant> &callGrants();
    // The role's grant on the table, or nullptr: then it may do nothing with it.
    static const TableGrant *tableGrant(const QString &role, const QString &table);
    // The role's grant of the call, or nullptr.
    static const CallGrant *callGrant(const QString &role, const QString &call);
};

} // namespace vserver
