#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

class SupabaseClient;

// How an administrative function call ended.
struct AdminFunctionOutcome {
    enum class Kind {
        Success,
        Failure, // `error` is the text the user sees after "Error: "
        Quiet,   // ended without a request or without a word, as some callers want
    };

    Kind kind = Kind::Quiet;
    int status = 0;
    QJsonDocument body; // the decoded reply, when the call decoded it
    QString error;

    bool ok() const { return kind == Kind::Success; }
    bool failed() const { return kind == Kind::Failure; }
    bool quiet() const { return kind == Kind::Quiet; }
};

// One call of a backend administrative function (/functions/v1/<name>) with the session's
// access token. Every function is called the same way; what differs between callers is
// stated in the fields below, so the convention itself is written once (run()).
struct AdminFunctionCall {
    enum class WithoutSession { Fail, Quiet };
    // When the reply body is read as JSON: before the status is judged (a body that is not
    // JSON then fails even a success), only for a failure status, or only for a success.
    enum class Decode { BeforeStatus, OnFailure, OnSuccess };
    // The message of a failure status.
    enum class FailureMessage {
        CreateUser, // 401 and 403 have their own texts; else "error" or "Error al crear usuario ({status})"
        ErrorOrUnknown, // "error", or "Error desconocido"
        ErrorOrNothing, // "error", or no message at all ("Exception")
        Ignore,         // the status is not looked at: the call ends quietly
    };

    QString path; // "/create_user"
    QByteArray method = "POST";
    std::optional<nlohmann::ordered_json> body;

    WithoutSession withoutSession = WithoutSession::Fail;
    QString noSessionMessage = QStringLiteral("Sesión no iniciada");

    // The request is never withdrawn: when the limit passes the call fails with timeoutText,
    // and a reply that comes later is ignored.
    std::optional<int> timeoutMs;
    QString timeoutText;

    QList<int> successStatuses{200};
    Decode decode = Decode::OnFailure;
    FailureMessage failureMessage = FailureMessage::ErrorOrNothing;

    // Lines for the diagnostic log.
    QString logBeforeSending;      // written before the request goes out, when not empty
    bool logStatusAndBody = false; // "📡 Response status: …", "📡 Response body: …"
    bool logShortStatus = false;   // "📡 Response: …"
    bool logFailure = false;       // "❌ Error: …"

    // Sends the call under `functionsBaseUrl` and reports once, on the UI thread, while
    // `context` lives.
    void run(SupabaseClient &client, const QUrl &functionsBaseUrl, QObject *context,
             std::function<void(AdminFunctionOutcome)> done) const;

    // The exact request body: compact UTF-8 JSON, keys in the given order, nulls written.
    QByteArray bodyBytes() const;
    // The failure text of a status that is not a success, from the decoded reply.
    QString failureTextFor(int status, const QJsonDocument &body) const;
};

// `BackendUrl` followed by "/functions/v1".
QUrl functionsBaseUrlFor(const QUrl &backendUrl);
