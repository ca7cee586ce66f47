#pragma once

#include "common/latest_request.h"
#include "common/section_state.h"
#include "common/user_account.h"
#include "users/account_action_dialog.h"
#include "users/users_list_model.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

class UserAdminCalls;

// The state of the users section ("Usuarios"): the accounts as the last load returned them, the
// load's flag and failure, the account dialog, and every administrative call of the section.
//
// The list is never changed here by hand: after a deletion, a status change or a role change it
// is read again from the backend. Loads may overlap (the refresh pressed while an action's reload
// runs); only the reply of the newest is applied. Every call takes this object as its context,
// so a reply that arrives after the section closed changes nothing and shows nothing.
class AdminUsersListScreenState : public SectionState {
    Q_OBJECT
    QML_ELEMENT
    // One card per account but those with the role "admin".
    Q_PROPERTY(UsersListModel *users READ users CONSTANT)
    // The text of the last load's failure; empty once a load starts.
    Q_PROPERTY(QString failureText READ failureText NOTIFY failureTextChanged)
    // The reply held accounts, even if every one of them is an admin's (then the list is empty
    // but "No hay usuarios registrados" is not shown).
    Q_PROPERTY(bool hasAccounts READ hasAccounts NOTIFY accountsChanged)
    Q_PROPERTY(AccountActionDialogState *dialog READ dialog CONSTANT)

public:
    explicit AdminUsersListScreenState(QObject *parent = nullptr);
    ~AdminUsersListScreenState() override;

    UsersListModel *users() { return &m_users; }
    bool loading() const override { return m_loading; }
    QString failureText() const { return m_failureText; }
    bool hasAccounts() const { return !m_accounts.isEmpty(); }
    const QList<UserAccount> &accounts() const { return m_accounts; }
    AccountActionDialogState *dialog() { return &m_dialog; }

    // The list load's limit; 10 s unless a test wants it shorter.
    void setTimeLimitMs(int ms) { m_timeLimitMs = ms; }

    // Opening: the first load.
    void open() override;

    // The refresh action, "Reintentar", a pull, the create page closing.
    Q_INVOKABLE void fetchUsers();
    void refresh() override { fetchUsers(); }
    // The card menu's entries: each opens its dialog; only its confirm button goes on.
    Q_INVOKABLE void deleteUser(const QString &userId);
    Q_INVOKABLE void toggleUserStatus(const QString &userId, bool isDisabled);
    Q_INVOKABLE void editUserPassword(const QString &userId);
    // `role` is the role as the card shows it ("sin rol" for none).
    Q_INVOKABLE void editUserRole(const QString &userId, const QString &role);
    // The create page closed, after a creation or by its back control.
    Q_INVOKABLE void createPageClosed();

signals:
    void failureTextChanged();
    void accountsChanged();

private:
    UserAdminCalls calls() const;
    void setLoading(bool loading);
    void setFailureText(const QString &text);
    // Reports an action's outcome; a success shows `success` and, when `reload`, loads again.
    void report(const Result<void> &outcome, const QString &success, bool reload);
    void sendPassword(const QString &userId);

    UsersListModel m_users;
    QList<UserAccount> m_accounts;
    AccountActionDialogState m_dialog;
    bool m_loading = false;
    bool m_opened = false;
    QString m_failureText;
    int m_timeLimitMs;
    // Replies of loads older than the newest are dropped.
    LatestRequest m_loads;
};
