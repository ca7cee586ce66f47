/*
 * Holds the state of a reusable dialog whose meaning its caller supplies. show() stores the
 * content and the action and resets the inputs; confirm() runs the action and then closes, while
 * dismiss() closes without running it.
 */
#include "users/account_action_dialog.h"

#include "common/user_role.h"

AccountActionDialogState::AccountActionDialogState(QObject *parent)
    : QObject(parent)
{
}

QStringList AccountActionDialogState::roles()
{
    return UserRole::offered();
}

void AccountActionDialogState::setPassword(const QString &password)
{
    if (password == m_password)
        return;
    m_password = password;
    emit passwordChanged();
}

QString AccountActionDialogState::chosenRole() const
{
    // The index needs no upper check, because show() and chooseRole() store only -1 or a position
    // in roles().
    return m_roleIndex >= 0 ? roles().at(m_roleIndex) : QString();
}

// Calling this while the dialog is open replaces content and action without another openChanged().
void AccountActionDialogState::show(const Content &content, Confirm confirm, const QString &role)
{
    m_content = content;
    m_confirm = std::move(confirm);
    emit contentChanged();
    setPassword(QString());
    const int index = int(roles().indexOf(role));
    if (index != m_roleIndex) {
        m_roleIndex = index;
        emit roleIndexChanged();
    }
    if (!m_open) {
        m_open = true;
        emit openChanged();
    }
}

void AccountActionDialogState::chooseRole(int index)
{
    if (index < 0 || index >= roles().size() || index == m_roleIndex)
        return;
    m_roleIndex = index;
    emit roleIndexChanged();
}

void AccountActionDialogState::confirm()
{
    if (!m_open)
        return;
    // Taken out first, so that the action outlives whatever it does to this dialog.
    const Confirm action = std::exchange(m_confirm, {});
    if (action)
        action();
    close();
}

void AccountActionDialogState::dismiss()
{
    if (m_open)
        close();
}

// Runs after the action, which can therefore still read password() and chosenRole(). The content
// and role index stay until the next show().
void AccountActionDialogState::close()
{
    m_confirm = {};
    // A typed password stays nowhere once its dialog is gone.
    setPassword(QString());
    m_open = false;
    emit openChanged();
}
