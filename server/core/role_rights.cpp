#include "core/role_rights.h"

namespace vserver {

namespace {

constexpr unsigned R = Read, I = Insert, U = Update, D = Delete;
constexpr unsigned All = R | I | U | D;

struct TableRow {
    const char *role;
    const char *table;
    unsigned operations;
    const char *ownerColumn;      // "": every row
    const char *updatableColumns; // comma-separated; "": any
};

// The order history is written by the server alongside each change (OrderHistory) and read by
// the staff who work the orders; nobody writes it directly, not even the admin.
// Despachador: orders, deliveries, assignment, notifications and the messengers' status.
// Vendedor: orders, the knowledge base and the dashboard's figures (orders and customer queries);
// it sees deliveries as the orders screen shows them, assigned or not. Mensajero: the deliveries
// and notifications addressed to it, the status of its deliveries, and reports of its own.
// clang-format off
constexpr TableRow kTableRows[] = {
    // role          table                        may     rows of         may set
    {"admin",       "orders_velora",             All,    "",             ""},
    {"admin",       "delivery_orders",           All,    "",             ""},
    {"admin",       "notifications",             All,    "",             ""},
    {"admin",       "messenger_status_history",  All,    "",             ""},
    {"admin",       "knowledge_base_velora",     All,    "",             ""},
    {"admin",       "customer_queries_velora",   All,    "",             ""},
    {"admin",       "order_history",             R,      "",             ""},
    {"Despachador", "orders_velora",             All,    "",             ""},
    {"Despachador", "delivery_orders",           All,    "",             ""},
    {"Despachador", "notifications",             All,    "",             ""},
    {"Despachador", "messenger_status_history",  R,      "",             ""},
    {"Despachador", "order_history",             R,      "",             ""},
    {"Vendedor",    "orders_velora",             All,    "",             ""},
    {"Vendedor",    "delivery_orders",           R,      "",             ""},
    {"Vendedor",    "knowledge_base_velora",     All,    "",             ""},
    {"Vendedor",    "customer_queries_velora",   R,      "",             ""},
    {"Vendedor",    "order_history",             R,      "",             ""},
    {"Mensajero",   "delivery_orders",           R | U,  "messenger_id", "status,updated_at"},
    {"Mensajero",   "notifications",             R,      "messenger_id", ""},
    {"Mensajero",   "messenger_status_history",  I,      "messenger_id", ""},
};
// clang-format on

struct CallRow {
    const char *role;
    const char *call;
    CallGrant::Accounts accounts;
};

constexpr auto Every = CallGrant::Accounts::All;
constexpr auto Messengers = CallGrant::Accounts::Messengers;

// clang-format off
constexpr CallRow kCallRows[] = {
    // role          call                          accounts listed
    {"admin",       "create_user",                Every},
    {"admin",       "list_users",                 Every},
    {"admin",       "delete_user",                Every},
    {"admin",       "toggle_user_status",         Every},
    {"admin",       "update_user_password",       Every},
    {"admin",       "update_user_role",           Every},
    {"admin",       "send_notification",          Every},
    {"admin",       "assign_order_to_messenger",  Every},
    {"admin",       "bot",                        Every},
    // A dispatcher picks the messenger to assign or notify from the account list.
    {"Despachador", "list_users",                 Messengers},
    {"Despachador", "send_notification",          Every},
    {"Despachador", "assign_order_to_messenger",  Every},
};
// clang-format on

} // namespace

const QList<TableGrant> &RoleRights::tableGrants()
{
    static const QList<TableGrant> grants = [] {
        QList<TableGrant> out;
        for (const TableRow &row : kTableRows) {
            out.append(TableGrant{
                QString::fromLatin1(row.role), QString::fromLatin1(row.table), row.operations,
                QString::fromLatin1(row.ownerColumn),
                QString::fromLatin1(row.updatableColumns).split(QLatin1Char(','), Qt::SkipEmptyParts)});
        }
        return out;
    }();
    return grants;
}

const QList<CallGrant> &RoleRights::callGrants()
{
    static const QList<CallGrant> grants = [] {
        QList<CallGrant> out;
        for (const CallRow &row : kCallRows)
            out.append(CallGrant{QString::fromLatin1(row.role), QString::fromLatin1(row.call), row.accounts});
        return out;
    }();
    return grants;
}

const TableGrant *RoleRights::tableGrant(const QString &role, const QString &table)
{
    if (role.isEmpty())
        return nullptr;
    for (const TableGrant &grant : tableGrants()) {
        if (grant.role == role && grant.table == table)
            return &grant;
    }
    return nullptr;
}

const CallGrant *RoleRights::callGrant(const QString &role, const QString &call)
{
    if (role.isEmpty())
        return nullptr;
    for (const CallGrant &grant : callGrants()) {
        if (grant.role == role && grant.call == call)
            return &grant;
    }
    return nullptr;
}

} // namespace vserver
