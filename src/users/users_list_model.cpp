/*
 * Gives QML one row per account that is not an admin's, kept as JSON by the base class and rebuilt
 * as a UserAccount at each read.
 */
#include "users/users_list_model.h"

UsersListModel::UsersListModel(QObject *parent)
    : KeyedListModel(parent)
{
}

QVariant UsersListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role == AccountRole)
        return QVariant::fromValue(accountAt(index.row()));
    return {};
}

QHash<int, QByteArray> UsersListModel::roleNames() const
{
    return {{AccountRole, "account"}};
}

void UsersListModel::setAccounts(const QList<UserAccount> &accounts)
{
    QList<QJsonObject> rows;
    rows.reserve(accounts.size());
    // Skipped admins leave no gap, so a row number is not a position in `accounts`.
    for (const UserAccount &account : accounts) {
        if (!account.isAdmin())
            rows.append(account.json());
    }
    setRows(rows);
}
