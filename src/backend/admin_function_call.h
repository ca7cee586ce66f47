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

// How an administrative function call ended, as the wire tells it. What the user is told is
// the caller's business: the backend client knows nothing of screens or their messages.
struct AdminFunctionReply {
    enum class Kind {
        Success,   // a success status; `body` holds the reply when the call decoded it
        Refused,   // any other status; `body` holds the reply when the call decoded it
        NoSession, // nothing was sent: nobody is signed in
        TimedOut,  // no reply within the call's limit
        Failed,    // the request failed, or its reply was not JSON; `error` says how
    };

    Kind kind = Kind::Failed;
    int status = 0;
    QJsonDocument body;
    QString error;

    bool ok() const { return kind == Kind::Success; }
    // The reply's "error" as text; empty when it is absent or null.
    QString errorField() const;
};

// One call of a backend administrative function (/functions/v1/<name>) with the session's
// access token. Every function is called the same way; what differs between functions is
// stated in the fields below, so the convention itself is written once (run()).
struct AdminFunctionCall {
    // When the reply body is read as JSON: before the status is judged (a body that is not
    // JSON then fails even a success), only for a failure status, or only for a success.
    enum class Decode { BeforeStatus, OnFailure, OnSuccess };

    QString path; // "/create_user"
    QByteArray method = "POST";
    std::optional<nlohmann::ordered_json> body;

    // The request is never withdrawn: when the limit passes the call ends as TimedOut, and a
    // reply that comes later is ignored.
    std::optional<int> timeoutMs;

    QList<int> successStatuses{200};
    Decode decode = Decode::OnFailure;

    // Lines for the diagnostic log.
    QString logBeforeSending;      // written before the request goes out, when not empty
    bool logStatusAndBody = false; // "📡 Response status: …", "📡 Response body: …"
    bool logShortStatus = false;   // "📡 Response: …"

    // Sends the call under `functionsBaseUrl` and reports once, on the UI thread, while
    // `context` lives.
    void run(SupabaseClient &client, const QUrl &functionsBaseUrl, QObject *context,
             std::function<void(AdminFunctionReply)> done) const;

    // The exact request body: compact UTF-8 JSON, keys in the given order, nulls written.
    QByteArray bodyBytes() const;
};

// `BackendUrl` followed by "/functions/v1".
QUrl functionsBaseUrlFor(const QUrl &backendUrl);
