/*
 * Backs a form that creates a user account. createUser() validates the fields, sends the request
 * and passes the reply to succeed() or fail(). Success empties the form and emits finished() after
 * a short delay; failure shows a message and leaves the input in place. m_creating spans the
 * request and blocks a second one.
 */
#include "users/admin_create_user_screen.h"

#include "common/section_context.h"
#include "common/snack_queue.h"
#include "common/user_role.h"
#include "users/user_admin_calls.h"
#include "users/user_form_validator.h"
#include "users/users_messages.h"

#include <QTimer>

AdminCreateUserScreenState::AdminCreateUserScreenState(QObject *parent)
    : QObject(parent)
    , m_role(UserRole::defaultRole())
    , m_timeLimitMs(UserAdminCalls::defaultTimeLimitMs)
{
}

// The context is not owned here. It has to be set before createUser(), which dereferences it.
void AdminCreateUserScreenState::setContext(SectionContext *context)
{
    if (context == m_context)
        return;
    m_context = context;
    emit contextChanged();
}

void AdminCreateUserScreenState::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    emit nameChanged();
}

void AdminCreateUserScreenState::setPhone(const QString &phone)
{
    if (phone == m_phone)
        return;
    m_phone = phone;
    emit phoneChanged();
}

void AdminCreateUserScreenState::setPassword(const QString &password)
{
    if (password == m_password)
        return;
    m_password = password;
    emit passwordChanged();
}

QStringList AdminCreateUserScreenState::offeredRoles()
{
    return UserRole::offered();
}

// Gives -1 when the current role is not among the offered ones.
int AdminCreateUserScreenState::roleIndex() const
{
    return int(offeredRoles().indexOf(m_role));
}

QString AdminCreateUserScreenState::roleDescription() const
{
    return UserRole::description(m_role);
}

QString AdminCreateUserScreenState::roleIcon(const QString &role) const
{
    return UserRole::icon(role);
}

QColor AdminCreateUserScreenState::roleColor(const QString &role) const
{
    return UserRole::color(role);
}

void AdminCreateUserScreenState::setRole(const QString &role)
{
    if (role == m_role)
        return;
    m_role = role;
    emit roleChanged();
}

// An index outside the list, such as -1 for no selection, leaves the role unchanged.
void AdminCreateUserScreenState::chooseRole(int index)
{
    const QStringList roles = offeredRoles();
    if (index >= 0 && index < roles.size())
        setRole(roles.at(index));
}

void AdminCreateUserScreenState::setCreating(bool creating)
{
    if (creating == m_creating)
        return;
    m_creating = creating;
    emit creatingChanged();
}

// All three validators run before the results are combined, so one press updates the message under
// every field. An empty message means the field is valid.
bool AdminCreateUserScreenState::checkFields()
{
    m_nameError = UserFormValidator::validateName(m_name);
    m_phoneError = UserFormValidator::validatePhone(m_phone);
    m_passwordError = UserFormValidator::validatePassword(m_password);
    emit errorsChanged();
    return m_nameError.isEmpty() && m_phoneError.isEmpty() && m_passwordError.isEmpty();
}

void AdminCreateUserScreenState::createUser()
{
    // The button is disabled meanwhile; this keeps a second creation out whatever calls it.
    if (m_creating || !checkFields())
        return;
    // Set before the call goes out, so the reset in the callback is sure to come after it.
    setCreating(true);
    UserAdminCalls calls(*m_context->client(), m_context->functionsBaseUrl());
    calls.setTimeLimitMs(m_timeLimitMs);
    // The phone keeps its dashes; only blanks at both ends go.
    calls.createUser(m_phone.trimmed(), m_name.trimmed(), m_password.trimmed(), m_role, this,
                     [this](const Result<void> &created) {
                         if (created.ok())
                             succeed();
                         else
                             fail(created.error());
                         // Reached on success and failure alike, so a failed creation can be tried
                         // again.
                         setCreating(false);
                     });
}

void AdminCreateUserScreenState::succeed()
{
    // The message must come before the resets below, because it names the role just created and
    // setRole() puts the default back.
    m_context->messages().show(SnackMessage::Success, UsersMessages::created(m_role), SnackMessage::Brief);
    setName(QString());
    setPhone(QString());
    setPassword(QString());
    // The field setters leave the error messages alone, so they have to be cleared separately.
    m_nameError.clear();
    m_phoneError.clear();
    m_passwordError.clear();
    emit errorsChanged();
    setRole(UserRole::defaultRole());
    // Passing this as the context cancels the call if the page is destroyed before the 500 ms are
    // over.
    QTimer::singleShot(closeDelayMs, this, &AdminCreateUserScreenState::finished);
}

// Fields and role keep their values, so the user can correct them and press the button again.
void AdminCreateUserScreenState::fail(const QString &failure)
{
    m_context->messages().show(SnackMessage::Error, UsersMessages::failureSnack(failure));
}
