/*
 * Talks JSON over HTTP to the bot server and gives each request's outcome to a callback as a typed
 * BotReply. The requests all go through send(), which sorts the outcome into a RawReply: success,
 * ignored or failure. Each caller's lambda lets unlessSuccess() pass on the last two and reads the
 * fields of a success itself, where a missing field can turn it into a failure again. A callback
 * is dropped once its context object is destroyed.
 */
#include "backend/bot_server_client.h"

#include "backend/send_request.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <nlohmann/json.hpp>

// Success means status 200 with a JSON object in body. Ignored is any other HTTP status, whose
// body is not read. Failure covers no HTTP answer, a time-out and a 200 that is not a JSON object,
// with the reason in error.
struct BotServerClient::RawReply {
    enum class Kind { Success, Ignored, Failure };
    Kind kind = Kind::Ignored;
    QJsonObject body;
    QString error;
};

namespace {

using Json = nlohmann::ordered_json;

QByteArray jsonBody(const Json &json)
{
    return QByteArray::fromStdString(json.dump());
}

template<typename T> BotReply<T> failure(const QString &error, std::optional<T> value = std::nullopt)
{
    return {BotReply<T>::Kind::Failure, std::move(value), error};
}

// An empty result means success, and the caller goes on to read raw.body. Otherwise the result is
// the finished reply: a default-constructed one for Ignored, one with the error text for Failure.
// Raw is deduced from the argument, so RawReply need not be named here.
template<typename T, typename Raw> std::optional<BotReply<T>> unlessSuccess(const Raw &raw)
{
    if (raw.kind == Raw::Kind::Ignored)
        return BotReply<T>{};
    if (raw.kind == Raw::Kind::Failure)
        return failure<T>(raw.error);
    return std::nullopt;
}

// missing("whitelist", "a list of texts") gives: Unexpected reply: "whitelist" is missing or not a
// list of texts.
QString missing(const char *key, const char *what)
{
    return QStringLiteral("Unexpected reply: \"%1\" is missing or not %2")
        .arg(QLatin1String(key), QLatin1String(what));
}

// The texts of a list field, or nothing when the field is missing or holds other things.
std::optional<QStringList> textList(const QJsonObject &body, const char *key)
{
    const QJsonValue value = body.value(QLatin1String(key));
    // An absent key yields an undefined value, which is no array either. An empty array passes and
    // gives an empty list, distinct from nullopt.
    if (!value.isArray())
        return std::nullopt;
    QStringList list;
    for (const QJsonValue &item : value.toArray()) {
        if (!item.isString())
            return std::nullopt;
        list.append(item.toString());
    }
    return list;
}

// After the list or state has been taken over, a missing "message" text is still an error.
template<typename T> BotReply<T> withMessage(T value, const QJsonObject &body, QString *message)
{
    const QJsonValue text = body.value(QLatin1String("message"));
    // The value goes into the failure too: {"bot_enabled": true} with no message fails, yet the
    // reply still holds true.
    if (!text.isString())
        return failure<T>(missing("message", "a text"), std::move(value));
    *message = text.toString();
    return {BotReply<T>::Kind::Success, std::move(value), {}};
}

} // namespace

// network is kept by reference and must outlive this client. accessToken is called anew for each
// request, so a renewed token is used from the next call on; an empty function or an empty token
// sends no Authorization header.
BotServerClient::BotServerClient(QNetworkAccessManager &network, QUrl botServerUrl,
                                 std::function<QString()> accessToken)
    : m_network(network)
    , m_baseUrl(std::move(botServerUrl))
    , m_accessToken(std::move(accessToken))
{
}

// Both are in milliseconds. A request already sent keeps the limit it started with.
void BotServerClient::setTimeouts(int statusMs, int otherMs)
{
    m_statusTimeoutMs = statusMs;
    m_otherTimeoutMs = otherMs;
}

void BotServerClient::send(const QByteArray &method, const QString &path, const QByteArray &body,
                           int timeoutMs, QObject *context, std::function<void(const RawReply &)> done) const
{
    QString base = m_baseUrl.toString(QUrl::StripTrailingSlash);
    QNetworkRequest request(QUrl(base + path));
    if (!body.isEmpty())
        request.setRawHeader("Content-Type", "application/json");
    if (const QString token = m_accessToken ? m_accessToken() : QString(); !token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QNetworkReply *reply = sendRequest(m_network, request, method, body);

    struct State {
        QPointer<QObject> context;
        std::function<void(const RawReply &)> done;
        bool finished = false;
        void finish(const RawReply &raw)
        {
            // exchange() reads and sets the flag in one step, before done() runs, so a nested call
            // cannot report again.
            if (std::exchange(finished, true))
                return;
            if (context)
                done(raw);
        }
    };
    auto state = std::make_shared<State>(State{context, std::move(done), false});
    // The QPointer in State is already null when destroyed is emitted, so the finished signal that
    // abort() causes reaches finish() without calling done.
    QObject::connect(context, &QObject::destroyed, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::finished, reply, [state, reply] {
        reply->deleteLater();
        if (state->finished)
            return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status == 0) {
            state->finish({RawReply::Kind::Failure, {}, transportErrorText(*reply)});
            return;
        }
        // Even a 201 or 204 ends as Ignored: 200 is the only status whose body is read.
        if (status != 200) {
            state->finish({RawReply::Kind::Ignored, {}, {}});
            return;
        }
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(reply->readAll(), &error);
        if (error.error != QJsonParseError::NoError) {
            state->finish({RawReply::Kind::Failure,
                           {},
                           QStringLiteral("Invalid JSON reply: %1 at offset %2")
                               .arg(error.errorString())
                               .arg(error.offset)});
            return;
        }
        if (!document.isObject()) {
            state->finish(
                {RawReply::Kind::Failure, {}, QStringLiteral("Unexpected reply: not a JSON object")});
            return;
        }
        state->finish({RawReply::Kind::Success, document.object(), {}});
    });
    QTimer::singleShot(timeoutMs, reply, [state, reply, timeoutMs] {
        // finish() has to come before abort(): abort() emits finished, and that handler would
        // otherwise report the transport's error in place of the time-out. A limit of 2500 ms
        // reads "2.5 s".
        state->finish({RawReply::Kind::Failure,
                       {},
                       QStringLiteral("Time-out: no reply within %1 s").arg(timeoutMs / 1000.0)});
        reply->abort();
    });
}

void BotServerClient::fetchStatus(QObject *context, std::function<void(BotReply<BotStatus>)> done) const
{
    send("GET", QStringLiteral("/status"), {}, m_statusTimeoutMs, context,
         [done = std::move(done)](const RawReply &raw) {
             if (auto other = unlessSuccess<BotStatus>(raw))
                 return done(*other);
             done({BotReply<BotStatus>::Kind::Success, BotStatus{raw.body}, {}});
         });
}

void BotServerClient::fetchSettings(QObject *context, std::function<void(BotReply<BotSettings>)> done) const
{
    send("GET", QStringLiteral("/settings"), {}, m_otherTimeoutMs, context,
         [done = std::move(done)](const RawReply &raw) {
             if (auto other = unlessSuccess<BotSettings>(raw))
                 return done(*other);
             Result<BotSettings> settings = BotSettings::fromJson(raw.body.value(QLatin1String("settings")));
             if (!settings.ok())
                 return done(failure<BotSettings>(settings.error()));
             done({BotReply<BotSettings>::Kind::Success, std::move(settings.value()), {}});
         });
}

void BotServerClient::toggleBot(QObject *context, std::function<void(BotReply<BotToggleResult>)> done) const
{
    send("POST", QStringLiteral("/bot/toggle"), {}, m_otherTimeoutMs, context,
         [done = std::move(done)](const RawReply &raw) {
             if (auto other = unlessSuccess<BotToggleResult>(raw))
                 return done(*other);
             const QJsonValue enabled = raw.body.value(QLatin1String("bot_enabled"));
             if (!enabled.isBool())
                 return done(failure<BotToggleResult>(missing("bot_enabled", "true/false")));
             BotToggleResult result{enabled.toBool(), {}};
             QString message;
             BotReply<BotToggleResult> reply = withMessage(result, raw.body, &message);
             // Both outcomes of withMessage() carry the value, so the new switch state reaches the
             // caller even when the message is missing; its text is empty then.
             if (reply.value)
                 reply.value->message = message;
             done(std::move(reply));
         });
}

void BotServerClient::setResponseTypes(bool contacts, bool nonContacts, bool groups, QObject *context,
                                       std::function<void(BotReply<std::monostate>)> done) const
{
    // Entries of the form {text, value} make nlohmann build an object. All three switches go out
    // in every call, so a caller changing one has to supply the other two as well.
    const Json body{{"respond_to_contacts", contacts},
                    {"respond_to_non_contacts", nonContacts},
                    {"respond_to_groups", groups}};
    send("POST", QStringLiteral("/bot/response-types"), jsonBody(body), m_otherTimeoutMs, context,
         [done = std::move(done)](const RawReply &raw) {
             if (auto other = unlessSuccess<std::monostate>(raw))
                 return done(*other);
             done({BotReply<std::monostate>::Kind::Success, std::monostate{}, {}});
         });
}

// The shared body of the four list calls. listKey is captured as a bare pointer and read when the
// reply arrives, so it must outlive the request; the string literals passed below do.
void BotServerClient::changeList(const QString &path, const char *listKey, bool messageRequired,
                                 const QString &phoneNumber, QObject *context,
                                 std::function<void(BotReply<BotListResult>)> done) const
{
    const Json body{{"phone_number", phoneNumber.toStdString()}};
    send("POST", path, jsonBody(body), m_otherTimeoutMs, context,
         [done = std::move(done), listKey, messageRequired](const RawReply &raw) {
             if (auto other = unlessSuccess<BotListResult>(raw))
                 return done(*other);
             const std::optional<QStringList> numbers = textList(raw.body, listKey);
             if (!numbers)
                 return done(failure<BotListResult>(missing(listKey, "a list of texts")));
             BotListResult result{*numbers, {}};
             // The remove calls end here: "message" is not looked at, and its absence is no error.
             if (!messageRequired)
                 return done({BotReply<BotListResult>::Kind::Success, std::move(result), {}});
             QString message;
             BotReply<BotListResult> reply = withMessage(result, raw.body, &message);
             if (reply.value)
                 reply.value->message = message;
             done(std::move(reply));
         });
}

void BotServerClient::addToWhitelist(const QString &phoneNumber, QObject *context,
                                     std::function<void(BotReply<BotListResult>)> done) const
{
    changeList(QStringLiteral("/bot/whitelist/add"), "whitelist", true, phoneNumber, context,
               std::move(done));
}

void BotServerClient::removeFromWhitelist(const QString &phoneNumber, QObject *context,
                                          std::function<void(BotReply<BotListResult>)> done) const
{
    changeList(QStringLiteral("/bot/whitelist/remove"), "whitelist", false, phoneNumber, context,
               std::move(done));
}

void BotServerClient::addToBlacklist(const QString &phoneNumber, QObject *context,
                                     std::function<void(BotReply<BotListResult>)> done) const
{
    // Like the whitelist's add, this needs a "message" text in the reply; without it the caller
    // gets a failure that still holds the returned list.
    changeList(QStringLiteral("/bot/blacklist/add"), "blacklist", true, phoneNumber, context,
               std::move(done));
}

void BotServerClient::removeFromBlacklist(const QString &phoneNumber, QObject *context,
                                          std::function<void(BotReply<BotListResult>)> done) const
{
    changeList(QStringLiteral("/bot/blacklist/remove"), "blacklist", false, phoneNumber, context,
               std::move(done));
}
