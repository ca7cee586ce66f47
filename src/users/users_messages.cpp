/*
 * Turns the way a call ended into the text the user reads. Each failure function first hands every
 * kind but a refusal to unlessRefused, with its own words for a missing session and a time-out,
 * and then judges the refusal by its status or body. The remaining functions give fixed or lightly
 * filled texts, and nothing is stored.
 */
#include "users/users_messages.h"

#include "common/result.h"

namespace {

using Kind = AdminFunctionReply::Kind;

// The words of a failure that is not a refusal: no session, time-out, transport.
QString unlessRefused(const AdminFunctionReply &reply, const QString &noSession, const QString &timedOut)
{
    // Every kind is listed and there is no default, so a compiler can warn when a new one is
    // added. Success and Refused fall through to an empty text.
    switch (reply.kind) {
    case Kind::NoSession:
        return exceptionText(noSession);
    case Kind::TimedOut:
        return timedOut;
    case Kind::Failed:
        return reply.error;
    case Kind::Success:
    case Kind::Refused:
        break;
    }
    return {};
}

} // namespace

QString UsersMessages::listFailure(const AdminFunctionReply &reply, int timeLimitMs)
{
    if (reply.kind != Kind::Refused) {
        // Dividing by 1000.0 keeps fractions: 200 ms reads as 0.2 s, where whole division would
        // give 0.
        return unlessRefused(reply, QStringLiteral("No hay sesión activa."),
                             QStringLiteral("Time-out: no reply within %1 s").arg(timeLimitMs / 1000.0));
    }
    if (!reply.body.isObject())
        return unexpectedReply();
    const QString error = reply.errorField();
    return exceptionText(error.isEmpty() ? QStringLiteral("Error desconocido") : error);
}

QString UsersMessages::actionFailure(const AdminFunctionReply &reply)
{
    // The time-out text is empty because UserAdminCalls hands its account changes no limit.
    if (reply.kind != Kind::Refused)
        return unlessRefused(reply, QStringLiteral("Sesión no iniciada"), QString());
    if (!reply.body.isObject())
        return unexpectedReply();
    // There is no fallback wording here, unlike the list and the creation.
    return exceptionText(reply.errorField());
}

QString UsersMessages::createFailure(const AdminFunctionReply &reply)
{
    if (reply.kind != Kind::Refused) {
        return unlessRefused(reply, QStringLiteral("Sesión no iniciada"),
                             exceptionText(QStringLiteral("Tiempo de espera agotado")));
    }
    // The two statuses come before the body check, so their words win even when the body is not an
    // object or has its own "error".
    if (reply.status == 401)
        return exceptionText(QStringLiteral("Token inválido. Por favor, inicia sesión nuevamente."));
    if (reply.status == 403)
        return exceptionText(QStringLiteral("No tienes permisos para crear usuarios."));
    if (!reply.body.isObject())
        return unexpectedReply();
    // A 500 with {} gives "Error al crear usuario (500)".
    const QString error = reply.errorField();
    return exceptionText(error.isEmpty() ? QStringLiteral("Error al crear usuario (%1)").arg(reply.status)
                                         : error);
}

QString UsersMessages::deleted()
{
    return QStringLiteral("✅ Usuario eliminado");
}

QString UsersMessages::statusChanged(bool disabled)
{
    return disabled ? QStringLiteral("✅ Usuario deshabilitado") : QStringLiteral("✅ Usuario habilitado");
}

QString UsersMessages::passwordChanged()
{
    return QStringLiteral("✅ Contraseña actualizada");
}

QString UsersMessages::roleChanged(const QString &role)
{
    return QStringLiteral("✅ Rol actualizado a ") + role;
}

QString UsersMessages::created(const QString &role)
{
    // The quoted word is the role, not the name of the new account.
    return QStringLiteral("✅ Usuario \"%1\" creado exitosamente").arg(role);
}

QString UsersMessages::passwordTooShort()
{
    return QStringLiteral("❌ La contraseña debe tener mínimo 6 caracteres");
}

QString UsersMessages::failureSnack(const QString &failure)
{
    return QStringLiteral("❌ Error: ") + failure;
}

QString UsersMessages::unexpectedReply()
{
    return QStringLiteral("Unexpected reply: not a JSON object");
}
