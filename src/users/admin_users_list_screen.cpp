/*
 * Drives the users section from load to reload. A load fills the full account list and the card
 * model together, so that the two agree whenever the change signal goes out. An account action
 * first hands the dialog its texts and a function to run on confirmation; that function makes the
 * backend call, and the outcome ends in one reporting step that shows a message and, after a
 * success that alters the list, loads again. Each load takes a number, and a reply whose number is
 * no longer the latest is ignored.
 */
#include "users/admin_users_list_screen.h"

#include "common/palette.h"
#include "common/section_context.h"
#include "common/snack_queue.h"
#include "users/user_admin_calls.h"
#include "users/user_form_validator.h"
#include "users/users_messages.h"

AdminUsersListScreenState::AdminUsersListScreenState(QObject *parent)
    : SectionState(Refresh::Offered, parent)
    , m_users(this)
    , m_dialog(this)
    , m_timeLimitMs(UserAdminCalls::defaultTimeLimitMs)
{
}

AdminUsersListScreenState::~AdminUsersListScreenState() = default;

// Built anew for every call, so a limit set by setTimeLimitMs holds from the next call on. The
// object is a temporary at each use and is gone before the reply arrives, so reply handlers must
// not refer to it. The section context must be in place first, since it is dereferenced here.
UserAdminCalls AdminUsersListScreenState::calls() const
{
    UserAdminCalls calls(*context()->client(), context()->functionsBaseUrl());
    calls.setTimeLimitMs(m_timeLimitMs);
    return calls;
}

void AdminUsersListScreenState::open()
{
    // Opening again loads nothing; later loads come from a refresh, a successful action or the
    // create page closing.
    if (m_opened)
        return;
    m_opened = true;
    fetchUsers();
}

void AdminUsersListScreenState::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

void AdminUsersListScreenState::setFailureText(const QString &text)
{
    if (m_failureText == text)
        return;
    m_failureText = text;
    emit failureTextChanged();
}

void AdminUsersListScreenState::fetchUsers()
{
    // The number is taken before the call goes out, so a load started later always outranks this
    // one.
    const quint64 load = m_loads.next();
    setLoading(true);
    setFailureText(QString());
    calls().listUsers(this, [this, load](const Result<QList<UserAccount>> &accounts) {
        // With loads 1 and 2 under way, the reply to 1 returns here and leaves even the loading
        // flag alone. The flag stays true until load 2 answers; clearing it earlier would show the
        // section as idle too soon.
        if (!m_loads.isLatest(load))
            return;
        if (accounts.ok()) {
            // Admins stay in this list while the model drops them, which is why hasAccounts asks
            // the list and not the cards. Both are set before the signal, so that its listeners
            // find them in step.
            m_accounts = accounts.value();
            m_users.setAccounts(m_accounts);
            emit accountsChanged();
        } else {
            // The accounts of an earlier load are not shown under a failure.
            m_accounts.clear();
            m_users.setAccounts({});
            emit accountsChanged();
            setFailureText(accounts.error());
            context()->messages().show(SnackMessage::Error, UsersMessages::failureSnack(accounts.error()));
        }
        setLoading(false);
    });
}

void AdminUsersListScreenState::report(const Result<void> &outcome, const QString &success, bool reload)
{
    // A failed action shows its message and stops, leaving the cards as the last load made them.
    if (!outcome.ok()) {
        context()->messages().show(SnackMessage::Error, UsersMessages::failureSnack(outcome.error()));
        return;
    }
    context()->messages().show(SnackMessage::Success, success);
    if (reload)
        fetchUsers();
}

void AdminUsersListScreenState::deleteUser(const QString &userId)
{
    m_dialog.show(
        {AccountActionDialogState::Kind::Confirm, QStringLiteral("Eliminar usuario"),
         QStringLiteral("¿Seguro que deseas eliminar este usuario? Esta acción no se puede deshacer."),
         QStringLiteral("Eliminar"), QColor::fromRgba(palette::red)},
        [this, userId] {
            // The user id is captured by value: this runs at the confirmation, long after the
            // caller's reference has ended.
            calls().deleteUser(userId, this, [this](const Result<void> &outcome) {
                report(outcome, UsersMessages::deleted(), true);
            });
        });
}

void AdminUsersListScreenState::toggleUserStatus(const QString &userId, bool isDisabled)
{
    // The present state decides every text; the call asks for the opposite one.
    const bool disabling = !isDisabled;
    AccountActionDialogState::Content content;
    if (disabling) {
        content = {AccountActionDialogState::Kind::Confirm, QStringLiteral("Deshabilitar usuario"),
                   QStringLiteral("¿Deseas deshabilitar este usuario? No podrá acceder a la app."),
                   QStringLiteral("Deshabilitar"), QColor::fromRgba(palette::red)};
    } else {
        content = {AccountActionDialogState::Kind::Confirm, QStringLiteral("Habilitar usuario"),
                   QStringLiteral("¿Deseas habilitar este usuario?"), QStringLiteral("Habilitar"),
                   QColor::fromRgba(palette::green)};
    }
    m_dialog.show(content, [this, userId, disabling] {
        calls().toggleUserStatus(userId, disabling, this, [this, disabling](const Result<void> &outcome) {
            report(outcome, UsersMessages::statusChanged(disabling), true);
        });
    });
}

void AdminUsersListScreenState::editUserPassword(const QString &userId)
{
    m_dialog.show({AccountActionDialogState::Kind::Password, QStringLiteral("Cambiar contraseña"), QString(),
                   QStringLiteral("Actualizar"), QColor::fromRgba(palette::brand)},
                  [this, userId] { sendPassword(userId); });
}

void AdminUsersListScreenState::sendPassword(const QString &userId)
{
    // Read only once the dialog is confirmed, since the password does not exist when the dialog is
    // shown.
    const QString password = m_dialog.password();
    // Too short: nothing is sent. The dialog closes all the same, and what was typed with it.
    if (!UserFormValidator::isLongEnoughPassword(password)) {
        context()->messages().show(SnackMessage::Error, UsersMessages::passwordTooShort());
        return;
    }
    // Sent exactly as typed, blanks included; nothing the list shows changes, so no reload.
    calls().updateUserPassword(userId, password, this, [this](const Result<void> &outcome) {
        report(outcome, UsersMessages::passwordChanged(), false);
    });
}

void AdminUsersListScreenState::editUserRole(const QString &userId, const QString &role)
{
    m_dialog.show(
        {AccountActionDialogState::Kind::Role, QStringLiteral("Cambiar rol del usuario"), QString(),
         QStringLiteral("Guardar"), QColor::fromRgba(palette::brand)},
        [this, userId, role] {
            // Nothing chosen: the role as the card shows it goes, "sin rol" included.
            const QString chosen = m_dialog.chosenRole();
            const QString sent = chosen.isEmpty() ? role : chosen;
            // The sent role is captured too, so that the success message names what was sent even
            // if the dialog has changed since.
            calls().updateUserRole(userId, sent, this, [this, sent](const Result<void> &outcome) {
                report(outcome, UsersMessages::roleChanged(sent), true);
            });
        },
        role);
}

void AdminUsersListScreenState::createPageClosed()
{
    fetchUsers();
}
