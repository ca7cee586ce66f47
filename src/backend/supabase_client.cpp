/*
 * Signs a user in and out at the auth server, holds the current session and renews its access
 * token before it runs out. Sign-in and refresh replies go through parseSession() to setSession(),
 * which saves the session, arms the refresh timer and emits the signals; dropSession() undoes
 * this. Both advance a generation counter, by which a refresh reply that comes too late is
 * recognised. Refreshes never overlap: callers queue as waiters and one reply answers them.
 * Results are delivered through callbacks tied to a context object, which are skipped once that
 * object is gone.
 */
#include "backend/supabase_client.h"

#include "backend/send_request.h"
#include "backend/session_store.h"
#include "common/log_categories.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>
#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

namespace {

// Refresh this long before the access token runs out, so that no call goes out with an
// expired token while the refresh is under way.
constexpr qint64 refreshMarginMs = 60'000;
// After a refresh that failed for a reason that may pass (network, 5xx), try again this soon.
constexpr int refreshRetryMs = 10'000;

const QString sessionMissingText = QStringLiteral("Auth session missing!");

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Decodes the middle one of the three dot-separated parts of a token. The signature is not
// checked, as the claims serve here only to learn the expiry. A token with another number of
// parts, or whose payload is not a JSON object, gives nothing, and parseSession() then turns to
// the fields of the reply.
std::optional<QJsonObject> jwtClaims(const QString &token)
{
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(
        parts[1].toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    if (!decoded)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(*decoded);
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

// A failed auth call, judged the way the official clients judge it.
struct AuthFailure {
    // Network: no HTTP status arrived. Gateway: a 401 from the API gateway. Api: any other reply
    // with a status.
    enum class Kind { Network, Gateway, Api };
    Kind kind = Kind::Network;
    int status = 0;
    QString code;
    QString message;

    // The auth server refused what it was sent (a used or revoked refresh token, a banned
    // user…): the session is no good. Time-outs and rate limits say nothing about the session.
    bool isRefusal() const
    {
        // A 400 or 403 thus ends the session during a refresh, while a 429, a 503 or a gateway 401
        // leaves it in place for another try.
        return kind == Kind::Api && status >= 400 && status < 500 && status != 408 && status != 429;
    }
};

// Meant for a reply that succeeded() turned down. The caller passes the body because reading a
// reply consumes it.
AuthFailure judgeFailure(QNetworkReply *reply, const QByteArray &body)
{
    AuthFailure failure;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        failure.message = transportErrorText(*reply);
        return failure;
    }
    failure.kind = AuthFailure::Kind::Api;
    failure.status = status.toInt();

    // Three body formats are in use (legacy OAuth, and the current one with and without the
    // API version header); the text is the first of these keys that holds one.
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    // For a body with error "invalid_grant" and error_description "Token expired", the message is
    // "Token expired", since the description comes earlier in the list. Empty strings are passed
    // over.
    for (const char *key : {"msg", "message", "error_description", "error"}) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isString() && !value.toString().isEmpty()) {
            failure.message = value.toString();
            break;
        }
    }
    const bool versioned = !reply->rawHeader("X-Supabase-Api-Version").isEmpty();
    if (versioned && object.value(QLatin1String("code")).isString())
        failure.code = object.value(QLatin1String("code")).toString();
    else if (object.value(QLatin1String("error_code")).isString())
        failure.code = object.value(QLatin1String("error_code")).toString();
    else if (object.value(QLatin1String("error")).isString())
        failure.code = object.value(QLatin1String("error")).toString();
    else
        failure.code = QString::fromUtf8(reply->rawHeader("x-sb-error-code"));

    // The API gateway answers before the auth server sees the request, with only a message
    // and a hint: a wrong or missing project key, which says nothing about the user's session.
    const bool gatewayShape =
        object.contains(QLatin1String("message")) && object.contains(QLatin1String("hint")) &&
        !object.contains(QLatin1String("code")) && !object.contains(QLatin1String("error_code")) &&
        !object.contains(QLatin1String("msg")) && !object.contains(QLatin1String("error"));
    // Leaving Api makes isRefusal() false, so a wrong project key leads to a retry instead of
    // signing the user out. signOut() likewise reports it as a failure, not as a session that had
    // already ended.
    if (failure.status == 401 && gatewayShape)
        failure.kind = AuthFailure::Kind::Gateway;

    // Reached when the body is not JSON or has no text. A 502 with the reason "Bad Gateway" reads
    // "502 Bad Gateway"; without a reason, as over HTTP/2, it reads "HTTP error 502".
    if (failure.message.isEmpty()) {
        const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        failure.message = reason.isEmpty() ? QStringLiteral("HTTP error %1").arg(failure.status)
                                           : QStringLiteral("%1 %2").arg(failure.status).arg(reason);
    }
    return failure;
}

// Both tests are needed. A connection that breaks after a 200 header has a good status but an
// error, and a redirect of a POST, which sendRequest() does not follow, has no error but a 3xx
// status. A missing status reads as 0 and fails too.
bool succeeded(QNetworkReply *reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
}

QByteArray jsonBody(const nlohmann::ordered_json &json)
{
    return QByteArray::fromStdString(json.dump());
}

} // namespace

class SupabaseClient::Private {
public:
    // A caller of refreshSession() that waits for the outcome. The context is held weakly, so a
    // caller destroyed meanwhile is skipped.
    struct Waiter {
        QPointer<QObject> context;
        std::function<void(Result<void>)> done;
    };

    explicit Private(SupabaseClient *q)
        : q(q)
    {
    }

    // The project key goes out with each call as apikey. The bearer is the caller's choice: the
    // user's access token for calls about a session, the project key again for signing in and
    // refreshing, which prove themselves by their body.
    QNetworkReply *send(const QByteArray &verb, const QString &path, const QString &query,
                        const QString &bearer, const QByteArray &body)
    {
        QUrl url = backendUrl;
        // The path is appended, so a backend under /api gets /api/auth/v1/user. The constructor
        // has removed trailing slashes, which would double here.
        url.setPath(backendUrl.path() + path);
        if (!query.isEmpty())
            url.setQuery(query);
        QNetworkRequest request(url);
        request.setRawHeader("apikey", anonKey.toUtf8());
        request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
        request.setRawHeader("X-Supabase-Api-Version", "2024-01-01");
        request.setRawHeader("X-Client-Info", "velora-admin/1.0");
        if (verb == "POST")
            request.setHeader(QNetworkRequest::ContentTypeHeader,
                              QByteArray("application/json;charset=UTF-8"));
        return sendRequest(*network, request, verb, body);
    }

    // The generation advances first, which makes a refresh still under way for the previous
    // session stale. Saving and scheduling come before the signals, so listeners find the new
    // session fully in place. The parameter hides the member of the same name, hence this->.
    void setSession(AuthSession session)
    {
        ++generation;
        this->session = std::move(session);
        store->save(QJsonDocument(this->session->raw).toJson(QJsonDocument::Compact));
        scheduleRefresh();
        emit q->sessionChanged();
        emit q->accessTokenChanged(this->session->accessToken);
    }

    // Does nothing without a session, so sessionChanged reports only a real sign-out. A refresh
    // under way is not aborted; its reply is recognised by the old generation and its waiters are
    // still answered.
    void dropSession()
    {
        if (!session)
            return;
        ++generation;
        session.reset();
        refreshTimer.stop();
        store->clear();
        emit q->sessionChanged();
    }

    void scheduleRefresh()
    {
        if (!session) {
            refreshTimer.stop();
            return;
        }
        // With 3600 s left, the delay is the largest of 3540 s, 180 s and 0, so the refresh comes
        // a minute before expiry. With 60 s left the margin gives 0 and the twentieth part gives 3
        // s. An expired token gives 0: the timer fires as soon as the event loop runs.
        const qint64 remaining = session->expiresAt * 1000 - nowMs();
        // Short-lived tokens would otherwise be refreshed back to back.
        const qint64 delay = std::max<qint64>({remaining - refreshMarginMs, remaining / 20, 0});
        // The timer counts in int milliseconds, about 24.8 days at most; a token that lives longer
        // is simply refreshed by then.
        refreshTimer.start(int(std::min<qint64>(delay, std::numeric_limits<int>::max())));
    }

    void startRefresh()
    {
        // One refresh at a time: a second one would send the same refresh token again, and a
        // refusal of the used token would sign the user out. Whoever asks meanwhile is served by
        // the reply under way.
        if (refreshReply || !session)
            return;
        refreshTimer.stop();
        // Compared in refreshFinished() to tell whether the session is still the one this refresh
        // was sent for.
        const quint64 startedFor = generation;
        const nlohmann::ordered_json body = {{"refresh_token", session->refreshToken.toStdString()}};
        QNetworkReply *reply = send("POST", QStringLiteral("/auth/v1/token"),
                                    QStringLiteral("grant_type=refresh_token"), anonKey, jsonBody(body));
        refreshReply = reply;
        QObject::connect(reply, &QNetworkReply::finished, q,
                         [this, reply, startedFor] { refreshFinished(reply, startedFor); });
    }

    void refreshFinished(QNetworkReply *reply, quint64 startedFor)
    {
        reply->deleteLater();
        // Cleared before any signal or callback runs, so that one of them may start the next
        // refresh.
        refreshReply = nullptr;
        const QByteArray body = reply->readAll();
        // The waiters are taken out first: a listener or callback below may call refreshSession(),
        // which adds to the member list. Such a newcomer belongs to the next refresh, not to this
        // reply.
        std::vector<Waiter> waiting;
        waiting.swap(waiters);

        Result<void> outcome = Result<void>::success();
        // If a refresh starts at generation 3 and the user signs out, the generation is 4: the
        // reply is dropped and the waiters hear that the session is missing. If the user has
        // signed in again by then, it is 5 and the waiters get a success, as a fresh session is in
        // place.
        if (startedFor != generation) {
            // Signed in or out meanwhile: this reply belongs to a session that is gone.
            if (!session)
                outcome = Result<void>::failure(sessionMissingText);
        } else if (succeeded(reply)) {
            const auto parsed = parseSession(QJsonDocument::fromJson(body).object(), nowMs() / 1000);
            if (parsed) {
                // Forgotten on success, so that the next outage is logged again even when its
                // reason is the same.
                lastRefreshFailure.clear();
                setSession(*parsed);
            } else {
                outcome =
                    Result<void>::failure(QStringLiteral("Unexpected reply from the authentication server"));
                retryLater(outcome.error());
            }
        } else {
            const AuthFailure failure = judgeFailure(reply, body);
            outcome = Result<void>::failure(failure.message);
            if (failure.isRefusal()) {
                qCInfo(lcSession).noquote() << "Session refresh refused, signing out:" << failure.message;
                dropSession();
            } else {
                retryLater(failure.message);
            }
        }
        for (const Waiter &waiter : waiting) {
            // Tested for each waiter in turn, because an earlier callback may destroy the context
            // of a later one.
            if (waiter.context)
                waiter.done(outcome);
        }
    }

    // Keeps the session and tries again after the fixed wait. The reason is logged only when it
    // differs from the last one; a long outage would otherwise add a line at every attempt.
    void retryLater(const QString &reason)
    {
        if (reason != lastRefreshFailure)
            qCInfo(lcSession).noquote() << "Session refresh failed, trying again shortly:" << reason;
        lastRefreshFailure = reason;
        refreshTimer.start(refreshRetryMs);
    }

    SupabaseClient *q;
    QUrl backendUrl;
    QString anonKey;
    std::unique_ptr<SessionStore> store;
    QNetworkAccessManager *network = nullptr;
    std::optional<AuthSession> session;
    // Advanced whenever the session is set or dropped; it identifies the session a refresh was
    // started for.
    quint64 generation = 0;
    QTimer refreshTimer;
    // Set exactly while a refresh is under way, and so also the flag that holds back a second one.
    QNetworkReply *refreshReply = nullptr;
    std::vector<Waiter> waiters;
    QString lastRefreshFailure;
};

SupabaseClient::SupabaseClient(QUrl backendUrl, QString anonKey, std::unique_ptr<SessionStore> store,
                               QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>(this))
{
    // The paths added later begin with a slash: "/api/" becomes "/api", and "/" becomes empty.
    QString path = backendUrl.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    backendUrl.setPath(path);
    d->backendUrl = std::move(backendUrl);
    d->anonKey = std::move(anonKey);
    // A null store is allowed and means that the session lasts only as long as the client; the
    // rest of the code can then use the store without a check.
    d->store = store ? std::move(store) : std::make_unique<MemorySessionStore>();
    d->network = new QNetworkAccessManager(this);
    d->refreshTimer.setSingleShot(true);
    connect(&d->refreshTimer, &QTimer::timeout, this, [this] { d->startRefresh(); });
}

// The private data goes before the QObject base deletes the network manager and its replies, while
// the handlers connected to the client use that data.
SupabaseClient::~SupabaseClient()
{
    // Replies still under way must not call back into a client that is half gone.
    for (QNetworkReply *reply : d->network->findChildren<QNetworkReply *>())
        reply->disconnect(this);
}

// Takes up the saved session without emitting a signal, so the caller looks at currentSession()
// afterwards. A store that cannot be read is left as it is, whereas content that does not parse as
// a session is cleared.
void SupabaseClient::initialize()
{
    const Result<QByteArray> saved = d->store->load();
    if (!saved.ok()) {
        qCInfo(lcSession).noquote() << "Could not read the saved session:" << saved.error();
        return;
    }
    if (saved.value().isEmpty())
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(saved.value());
    const auto session = doc.isObject() ? parseSession(doc.object(), nowMs() / 1000) : std::nullopt;
    if (!session) {
        qCInfo(lcSession).noquote() << "Ignoring a saved session that cannot be restored";
        d->store->clear();
        return;
    }
    ++d->generation;
    d->session = *session;
    // An expired token is renewed at once, in the background; nothing here waits for it.
    d->scheduleRefresh();
}

QUrl SupabaseClient::backendUrl() const
{
    return d->backendUrl;
}

QString SupabaseClient::anonKey() const
{
    return d->anonKey;
}

QNetworkAccessManager *SupabaseClient::network() const
{
    return d->network;
}

// A reference to the live member: a later sign-in, refresh or sign-out changes what it shows, so
// copy it to keep a session across such calls.
const std::optional<AuthSession> &SupabaseClient::currentSession() const
{
    return d->session;
}

std::optional<AuthUser> SupabaseClient::currentUser() const
{
    if (!d->session)
        return std::nullopt;
    return d->session->user;
}

QString SupabaseClient::accessToken() const
{
    return d->session ? d->session->accessToken : QString();
}

// Unlike accessToken(), never falls back to an empty string of its own: without a session it gives
// the project key.
QString SupabaseClient::bearerToken() const
{
    return d->session ? d->session->accessToken : d->anonKey;
}

// A success replaces the current session, and a failure leaves it untouched. The session signals
// are emitted before the callback runs.
void SupabaseClient::signInWithPassword(const QString &email, const QString &password, QObject *context,
                                        std::function<void(Result<AuthSession>)> done)
{
    const nlohmann::ordered_json body = {{"email", email.toStdString()},
                                         {"password", password.toStdString()},
                                         {"gotrue_meta_security", nlohmann::ordered_json::object()}};
    QNetworkReply *reply = d->send("POST", QStringLiteral("/auth/v1/token"),
                                   QStringLiteral("grant_type=password"), d->anonKey, jsonBody(body));
    const QPointer<QObject> guard(context);
    // The session is taken even when the caller is gone: the server has made it.
    connect(reply, &QNetworkReply::finished, this, [this, reply, guard, done = std::move(done)] {
        reply->deleteLater();
        const QByteArray data = reply->readAll();
        Result<AuthSession> result = Result<AuthSession>::failure(QString());
        if (succeeded(reply)) {
            const auto session = parseSession(QJsonDocument::fromJson(data).object(), nowMs() / 1000);
            if (session) {
                d->setSession(*session);
                result = Result<AuthSession>::success(*session);
            } else {
                result = Result<AuthSession>::failure(
                    QStringLiteral("Unexpected reply from the authentication server"));
            }
        } else {
            result = Result<AuthSession>::failure(judgeFailure(reply, data).message);
        }
        // Tested only now, as a listener of the session signals may have destroyed the context.
        if (guard)
            done(result);
    });
}

void SupabaseClient::signOut(QObject *context, std::function<void(Result<void>)> done)
{
    const QPointer<QObject> guard(context);
    if (!d->session) {
        // Deferred to the event loop, so the callback does not run inside signOut() itself, just
        // as when a request is sent.
        QTimer::singleShot(0, context, [done = std::move(done)] { done(Result<void>::success()); });
        return;
    }
    // Copied because dropSession() discards the session, and the logout call must still name it by
    // its token.
    const QString token = d->session->accessToken;
    // Gone locally first: whatever the server answers, this machine is signed out.
    d->dropSession();
    QNetworkReply *reply =
        d->send("POST", QStringLiteral("/auth/v1/logout"), QStringLiteral("scope=local"), token, {});
    connect(reply, &QNetworkReply::finished, this, [reply, guard, done = std::move(done)] {
        reply->deleteLater();
        Result<void> result = Result<void>::success();
        if (!succeeded(reply)) {
            const AuthFailure failure = judgeFailure(reply, reply->readAll());
            // No such session, or a token the server no longer takes: signed out all the same.
            const bool alreadyOut = failure.kind == AuthFailure::Kind::Api &&
                                    (failure.status == 401 || failure.status == 403 || failure.status == 404);
            if (!alreadyOut)
                result = Result<void>::failure(failure.message);
        }
        if (guard)
            done(result);
    });
}

void SupabaseClient::refreshSession(QObject *context, std::function<void(Result<void>)> done)
{
    if (!d->session) {
        QTimer::singleShot(0, context,
                           [done = std::move(done)] { done(Result<void>::failure(sessionMissingText)); });
        return;
    }
    // Queued before the start: if a refresh is already under way, startRefresh() returns at once
    // and this caller is answered by that reply.
    d->waiters.push_back({QPointer<QObject>(context), std::move(done)});
    d->startRefresh();
}

void SupabaseClient::fetchUser(QObject *context, std::function<void(Result<AuthUser>)> done)
{
    if (!d->session) {
        QTimer::singleShot(0, context,
                           [done = std::move(done)] { done(Result<AuthUser>::failure(sessionMissingText)); });
        return;
    }
    QNetworkReply *reply = d->send("GET", QStringLiteral("/auth/v1/user"), {}, d->session->accessToken, {});
    // Connected to the context rather than to the client, as the reply changes nothing here: the
    // user is only handed to the caller, and the user in the current session stays as it was.
    connect(reply, &QNetworkReply::finished, context, [reply, done = std::move(done)] {
        reply->deleteLater();
        const QByteArray data = reply->readAll();
        if (!succeeded(reply)) {
            done(Result<AuthUser>::failure(judgeFailure(reply, data).message));
            return;
        }
        const QJsonDocument doc = QJsonDocument::fromJson(data);
        if (!doc.isObject()) {
            done(
                Result<AuthUser>::failure(QStringLiteral("Unexpected reply from the authentication server")));
            return;
        }
        done(Result<AuthUser>::success(parseUser(doc.object())));
    });
    // A context that dies first drops the reply unread; it still has to go.
    connect(context, &QObject::destroyed, reply, &QObject::deleteLater);
}

// Never fails: a field that is absent or of another type becomes an empty string or object, and
// raw keeps everything the server sent.
AuthUser SupabaseClient::parseUser(const QJsonObject &user)
{
    AuthUser parsed;
    parsed.id = user.value(QLatin1String("id")).toString();
    parsed.email = user.value(QLatin1String("email")).toString();
    parsed.phone = user.value(QLatin1String("phone")).toString();
    parsed.userMetadata = user.value(QLatin1String("user_metadata")).toObject();
    parsed.appMetadata = user.value(QLatin1String("app_metadata")).toObject();
    parsed.raw = user;
    return parsed;
}

// Reads sign-in replies, refresh replies and the saved session alike. Both tokens and a user
// object are required, and so is an expiry from one of three sources. Times are in seconds: at
// 1,700,000,000 an expires_in of 3600 gives 1,700,003,600.
std::optional<AuthSession> SupabaseClient::parseSession(const QJsonObject &reply, qint64 nowSeconds)
{
    AuthSession session;
    session.accessToken = reply.value(QLatin1String("access_token")).toString();
    session.refreshToken = reply.value(QLatin1String("refresh_token")).toString();
    const QJsonValue user = reply.value(QLatin1String("user"));
    if (session.accessToken.isEmpty() || session.refreshToken.isEmpty() || !user.isObject())
        return std::nullopt;

    // The token itself says when it runs out; the reply's fields are the fall-back.
    const auto claims = jwtClaims(session.accessToken);
    if (claims && claims->value(QLatin1String("exp")).isDouble())
        session.expiresAt = qint64(claims->value(QLatin1String("exp")).toDouble());
    else if (reply.value(QLatin1String("expires_at")).isDouble())
        session.expiresAt = qint64(reply.value(QLatin1String("expires_at")).toDouble());
    else if (reply.value(QLatin1String("expires_in")).isDouble())
        session.expiresAt = nowSeconds + qint64(reply.value(QLatin1String("expires_in")).toDouble());
    else
        return std::nullopt;

    session.user = parseUser(user.toObject());
    // The saved form carries the absolute expiry. An expires_in alone would be counted afresh from
    // the moment of each restart and make an old token look new.
    session.raw = reply;
    session.raw.insert(QLatin1String("expires_at"), double(session.expiresAt));
    return session;
}
