#pragma once

#include "common/keyed_list_model.h"
#include "common/user_account.h"

#include <QList>
#include <QtQml/qqmlregistration.h>

// The account cards of the users section, in reply order. An account whose role is exactly
// "admin" takes no card.
class UsersListModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by AdminUsersListScreenState")

public:
    enum Role {
        AccountRole = Qt::UserRole + 1, // the UserAccount
    };

    explicit UsersListModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    UserAccount accountAt(int row) const { return UserAccount(rowAt(row)); }

    // The cards of these accounts: every one but the admins', in this order.
    void setAccounts(const QList<UserAccount> &accounts);
};
