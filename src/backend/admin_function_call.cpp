/*
 * Sends one administrative call over HTTP and turns its outcome into a single AdminFunctionReply.
 * run() puts the call, the caller's context and the callback in a shared CallState, which the
 * reply handler and the time-limit timer both hold. Whichever comes first reports through
 * CallState::finish(); when that is the reply, judge() reads its status and body.
 */
#include "backend/admin_function_call.h"

#include "backend/json_value_text.h"
#include "backend/send_request.h"
#include "backend/supabase_client.h"
#include "common/log_categories.h"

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
    qCInfo(lcFunctions).noquote() << line;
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
    // A copy, so the AdminFunctionCall that run() was called on may be gone when the reply
    // arrives.
    AdminFunctionCall call;
    QPointer<QObject> context;
    std::function<void(AdminFunctionReply)> done;
    bool finished = false;

    void finish(AdminFunctionReply reply)
    {
        if (finished)
            return;
        // Set before done() runs: if the callback spins an event loop and the timer fires there,
        // the second finish() returns at once.
        finished = true;
        if (context && done)
            done(std::move(reply));
    }

    // The status is reported as 0 even where the server did send one, as with a 200 whose body is
    // not JSON.
    void fail(const QString &text) { finish({AdminFunctionReply::Kind::Failed, 0, {}, text}); }
};

void judge(const std::shared_ptr<CallState> &state, QNetworkReply *reply)
{
    const AdminFunctionCall &call = state->call;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray bytes = reply->readAll();
    // When no HTTP answer came, the attribute is missing and converts to 0.
    if (status == 0) {
        state->fail(transportErrorText(*reply));
        return;
    }
    if (call.logStatusAndBody) {
        log(QStringLiteral("📡 Response status: %1").arg(status));
        log(QStringLiteral("📡 Response body: ") + QString::fromUtf8(bytes));
    }
    if (call.logShortStatus)
        log(QStringLiteral("📡 Response: %1").arg(status));

    const bool success = call.successStatuses.contains(status);
    // With the default OnFailure, a 403 is decoded while a 200 leaves body empty. A 403 carrying
    // an HTML page therefore ends as Failed, not Refused, because decoding comes before the
    // verdict.
    const bool decodeNow = call.decode == AdminFunctionCall::Decode::BeforeStatus ||
                           (call.decode == AdminFunctionCall::Decode::OnFailure && !success) ||
                           (call.decode == AdminFunctionCall::Decode::OnSuccess && success);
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
    using Kind = AdminFunctionReply::Kind;
    state->finish({success ? Kind::Success : Kind::Refused, status, body, {}});
}

} // namespace

QUrl functionsBaseUrlFor(const QUrl &backendUrl)
{
    QUrl url = backendUrl;
    QString path = url.path();
    // A path of "/base//" becomes "/base/functions/v1", and an empty one "/functions/v1".
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/functions/v1"));
    return url;
}

QByteArray AdminFunctionCall::bodyBytes() const
{
    return body ? QByteArray::fromStdString(body->dump()) : QByteArray();
}

QString AdminFunctionReply::errorField() const
{
    // object() is empty for an undecoded or non-object body, so the lookup is valid there too.
    return jsonValueText(body.object().value(QLatin1String("error")), QString());
}

void AdminFunctionCall::run(SupabaseClient &client, const QUrl &functionsBaseUrl, QObject *context,
                            std::function<void(AdminFunctionReply)> done) const
{
    auto state = std::make_shared<CallState>(CallState{*this, context, std::move(done), false});

    const auto &session = client.currentSession();
    if (!session) {
        // Reported on the next turn of the event loop, like every other outcome.
        QTimer::singleShot(0, context, [state] {
            state->finish({AdminFunctionReply::Kind::NoSession, 0, {}, {}});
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
    QNetworkReply *reply = sendRequest(*client.network(), request, method, bodyBytes());
    QObject::connect(reply, &QNetworkReply::finished, reply, [state, reply] {
        // Runs even after a time-out, when the late reply only has to be freed.
        reply->deleteLater();
        if (!state->finished)
            judge(state, reply);
    });
    if (timeoutMs) {
        // With reply as the timer's context, the timer is dropped once the reply is deleted.
        QTimer::singleShot(*timeoutMs, reply, [state] {
            state->finish({AdminFunctionReply::Kind::TimedOut, 0, {}, {}});
        });
    }
}
