#include "backend/admin_function_call.h"

#include "backend/json_value_text.h"
#include "backend/supabase_client.h"
#include "common/result.h"

#include <QDebug>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace {

void log(const QString &line)
{
    qInfo().noquote() << line;
}

// The reply's "error" as text; nothing when it is absent or null.
QString errorField(const QJsonDocument &body)
{
    return jsonValueText(body.object().value(QLatin1String("error")), QString());
}

// Decodes a reply body; a body that is not JSON is a failure with the decoder's description.
std::optional<QJsonDocument> decode(const QByteArray &bytes, QString *failure)
{
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        *failure =
            QStringLiteral("Invalid JSON reply: %1 at offset %2").arg(error.errorString()).arg(error.offset);
        return std::nullopt;
    }
    return document;
}

// What one call shares between the reply, the time limit and the caller.
struct CallState {
    AdminFunctionCall call;
    QPointer<QObject> context;
    std::function<void(AdminFunctionOutcome)> done;
    bool finished = false;

    void finish(AdminFunctionOutcome outcome)
    {
        if (finished)
            return;
        finished = true;
        if (outcome.failed() && call.logFailure)
            log(QStringLiteral("❌ Error: ") + outcome.error);
        if (context && done)
            done(std::move(outcome));
    }

    void fail(const QString &text) { finish({AdminFunctionOutcome::Kind::Failure, 0, {}, text}); }
};

void judge(const std::shared_ptr<CallState> &state, QNetworkReply *reply)
{
    const AdminFunctionCall &call = state->call;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray bytes = reply->readAll();
    if (status == 0) {
        state->fail(reply->errorString());
        return;
    }
    if (call.logStatusAndBody) {
        log(QStringLiteral("📡 Response status: %1").arg(status));
        log(QStringLiteral("📡 Response body: ") + QString::fromUtf8(bytes));
    }
    if (call.logShortStatus)
        log(QStringLiteral("📡 Response: %1").arg(status));

    const bool success = call.successStatuses.contains(status);
    const bool decodeNow = call.decode == AdminFunctionCall::Decode::BeforeStatus ||
                           (call.decode == AdminFunctionCall::Decode::OnFailure && !success) ||
                           (call.decode == AdminFunctionCall::Decode::OnSuccess && success);
    if (!success && call.failureMessage == AdminFunctionCall::FailureMessage::Ignore) {
        state->finish({AdminFunctionOutcome::Kind::Quiet, status, {}, {}});
        return;
    }
    QJsonDocument body;
    if (decodeNow) {
        QString failure;
        const auto decoded = decode(bytes, &failure);
        if (!decoded) {
            state->fail(failure);
            return;
        }
        body = *decoded;
    }
    if (success) {
        state->finish({AdminFunctionOutcome::Kind::Success, status, body, {}});
        return;
    }
    if (!body.isObject()) {
        state->fail(QStringLiteral("Unexpected reply: not a JSON object"));
        return;
    }
    state->finish({AdminFunctionOutcome::Kind::Failure, status, body, call.failureTextFor(status, body)});
}

} // namespace

QUrl functionsBaseUrlFor(const QUrl &backendUrl)
{
    QUrl url = backendUrl;
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/functions/v1"));
    return url;
}

QByteArray AdminFunctionCall::bodyBytes() const
{
    return body ? QByteArray::fromStdString(body->dump()) : QByteArray();
}

QString AdminFunctionCall::failureTextFor(int status, const QJsonDocument &reply) const
{
    const QString error = errorField(reply);
    switch (failureMessage) {
    case FailureMessage::CreateUser:
        if (status == 401)
            return exceptionText(QStringLiteral("Token inválido. Por favor, inicia sesión nuevamente."));
        if (status == 403)
            return exceptionText(QStringLiteral("No tienes permisos para crear usuarios."));
        return exceptionText(error.isEmpty() ? QStringLiteral("Error al crear usuario (%1)").arg(status)
                                             : error);
    case FailureMessage::ErrorOrUnknown:
        return exceptionText(error.isEmpty() ? QStringLiteral("Error desconocido") : error);
    case FailureMessage::ErrorOrNothing:
    case FailureMessage::Ignore:
        break;
    }
    return exceptionText(error);
}

void AdminFunctionCall::run(SupabaseClient &client, const QUrl &functionsBaseUrl, QObject *context,
                            std::function<void(AdminFunctionOutcome)> done) const
{
    auto state = std::make_shared<CallState>(CallState{*this, context, std::move(done), false});

    const auto &session = client.currentSession();
    if (!session) {
        // Reported on the next turn of the event loop, like every other outcome.
        QTimer::singleShot(0, context, [state] {
            if (state->call.withoutSession == WithoutSession::Quiet)
                state->finish({});
            else
                state->fail(exceptionText(state->call.noSessionMessage));
        });
        return;
    }

    QUrl url = functionsBaseUrl;
    url.setPath(url.path() + path);
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + session->accessToken.toUtf8());
    request.setRawHeader("Content-Type", body ? "application/json; charset=utf-8" : "application/json");

    if (!logBeforeSending.isEmpty())
        log(logBeforeSending);
    const QByteArray bytes = bodyBytes();
    QNetworkReply *reply = body ? client.network()->sendCustomRequest(request, method, bytes)
                                : client.network()->sendCustomRequest(request, method);
    QObject::connect(reply, &QNetworkReply::finished, reply, [state, reply] {
        reply->deleteLater();
        if (!state->finished)
            judge(state, reply);
    });
    if (timeoutMs) {
        QTimer::singleShot(*timeoutMs, reply, [state] { state->fail(state->call.timeoutText); });
    }
}
