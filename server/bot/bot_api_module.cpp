/*
 * Serves the bot's routes by wrapping each handler in the same two checks, first origin and then
 * caller, so a handler runs only for an admitted request. Handlers work through a BotStore made
 * for the call and read failure from its result; the error text goes to the log and the client
 * gets a plain 500. Bodies pass through objectBody, which yields either the parsed object or a
 * finished refusal. createSchema has to run before status is served, because it sets the start
 * time that status reports.
 */
#include "bot/bot_api_module.h"

#include "auth/bearer_authenticator.h"
#include "core/http_util.h"
#include "core/role_rights.h"
#include "core/strict_json.h"

#include <QHttpServer>
#include <functional>
#include <variant>

namespace vserver {

namespace {

const QString kPrefix = QStringLiteral("/bot_velora");

QJsonObject errorBody(const QString &text)
{
    return QJsonObject{{QStringLiteral("error"), text}};
}

// The body as a JSON object, or the 400 reply that refuses it.
std::variant<QJsonObject, QHttpServerResponse> objectBody(const QHttpServerRequest &request,
                                                          qint64 maxBodyBytes)
{
    // Checked before parsing, so an oversized body costs no parse. A body of exactly maxBodyBytes
    // still passes.
    if (request.body().size() > maxBodyBytes)
        return jsonResponse(errorBody(QStringLiteral("Cuerpo demasiado grande")), 413);
    // Valid JSON whose top level is an array or a plain value is refused like malformed text,
    // since the handlers look fields up by name.
    const auto document = parseStrictJson(request.body());
    if (!document || !document->isObject())
        return jsonResponse(errorBody(QStringLiteral("Cuerpo JSON inválido")), 400);
    return document->object();
}

QHttpServerResponse crossOriginRefusal()
{
    return jsonResponse(errorBody(QStringLiteral("Solicitud de otro origen rechazada")), 403);
}

// The key also forms the route path, so changing it moves the endpoints as well as renaming the
// reply field.
struct ListWords {
    QString key;  // of the reply's list
    QString name; // in the messages
};

// A phone number as a person types it, with its spaces, dashes and brackets, is far below this.
constexpr qsizetype kMaxPhoneNumberLength = 32;
const QString kControlCharacters = QStringLiteral("phone_number no puede llevar caracteres de control");

// Why a number may not be added to a list, if it may not: the lists end up in logs, screens and
// the bot's messages, where a line break or a megabyte has no place.
std::optional<QString> phoneNumberFault(const QString &number)
{
    // size() counts UTF-16 units: 32 pass and 33 are refused, and a character outside the basic
    // plane counts as two.
    if (number.size() > kMaxPhoneNumberLength)
        return QStringLiteral("phone_number admite a lo sumo %1 caracteres").arg(kMaxPhoneNumberLength);
    for (const QChar c : number) {
        // Unicode files the line and paragraph separators under categories of their own, apart
        // from the control characters that include tab, CR and LF, so each is tested by name.
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph)
            return kControlCharacters;
    }
    return std::nullopt;
}

ListWords wordsFor(BotStore::PhoneList list)
{
    // Whatever is not White gets the blacklist's words, so a further PhoneList value would need
    // its own branch here.
    if (list == BotStore::PhoneList::White)
        return {QStringLiteral("whitelist"), QStringLiteral("lista blanca")};
    return {QStringLiteral("blacklist"), QStringLiteral("lista negra")};
}

} // namespace

bool BotApiModule::createSchema(ServerContext &ctx, QString *error)
{
    BotStore store(*ctx.db);
    // The tables come first because the attempt counted below is stored in them. If either step
    // fails the call returns false, with the reason left in error.
    if (!store.createSchema(error))
        return false;
    // The bot connects to WhatsApp as the server comes up: one attempt per start.
    m_startedAt = QDateTime::currentDateTimeUtc();
    return store.countConnectionAttempt(error);
}

void BotApiModule::registerRoutes(QHttpServer &http)
{
    using Method = QHttpServerRequest::Method;
    using Handler = std::function<QHttpServerResponse(const QHttpServerRequest &)>;
    // Each route's lambda owns its handler, since registerRoutes has long returned when a request
    // arrives. It also captures this as a plain pointer, so the module must outlive the routes.
    const auto add = [this, &http](const QString &path, Method method, Handler handler) {
        http.route(path, method, [this, handler = std::move(handler)](const QHttpServerRequest &request) {
            // Testing the origin before the token means that a request refused here costs no
            // account look-up.
            if (!header(request, "origin").isEmpty())
                return crossOriginRefusal();
            // The response type can only be moved, hence the move out of the optional.
            if (auto refused = refuseCaller(request))
                return std::move(*refused);
            return handler(request);
        });
        // A browser asks before most cross-site requests; the answer is no, without CORS headers.
        http.route(path, Method::Options, [](const QHttpServerRequest &) { return crossOriginRefusal(); });
    };
    add(kPrefix + QStringLiteral("/status"), Method::Get,
        [this](const QHttpServerRequest &) { return status(); });
    add(kPrefix + QStringLiteral("/settings"), Method::Get,
        [this](const QHttpServerRequest &) { return settings(); });
    add(kPrefix + QStringLiteral("/bot/toggle"), Method::Post,
        [this](const QHttpServerRequest &) { return toggle(); });
    add(kPrefix + QStringLiteral("/bot/response-types"), Method::Post,
        [this](const QHttpServerRequest &request) { return setResponseTypes(request); });
    // Two passes register four routes, for example /bot_velora/bot/whitelist/add. The list is
    // captured by value because the loop variable is gone when a handler runs.
    for (const auto list : {BotStore::PhoneList::White, BotStore::PhoneList::Black}) {
        const QString base = kPrefix + QStringLiteral("/bot/") + wordsFor(list).key;
        add(base + QStringLiteral("/add"), Method::Post,
            [this, list](const QHttpServerRequest &request) { return changeList(request, list, true); });
        add(base + QStringLiteral("/remove"), Method::Post,
            [this, list](const QHttpServerRequest &request) { return changeList(request, list, false); });
    }
}

std::optional<QHttpServerResponse> BotApiModule::refuseCaller(const QHttpServerRequest &request)
{
    // The authenticator's 401 and 403 both become 401 here and differ only in the message. That
    // leaves 403 to mean a good token whose role lacks the right. The role is read only after
    // ok(), when the account is known to be present.
    const BearerAuthenticator::Check caller = BearerAuthenticator(m_ctx).check(request);
    if (!caller.ok()) {
        return jsonResponse(errorBody(caller.status == 401 ? QStringLiteral("Falta el token de autorización")
                                                           : QStringLiteral("Token inválido o expirado")),
                            401);
    }
    if (!RoleRights::callGrant(caller.account->role(), RoleRights::botApi))
        return jsonResponse(errorBody(QStringLiteral("No tienes permisos para controlar el bot")), 403);
    return std::nullopt;
}

QHttpServerResponse BotApiModule::storeFailure(const QString &error) const
{
    qWarning("bot server: %s", qPrintable(error));
    return jsonResponse(errorBody(QStringLiteral("Error interno del servidor")), 500);
}

QHttpServerResponse BotApiModule::status()
{
    QString error;
    BotStore bot = store();
    // Each read runs only if the one before it succeeded, so testing number alone covers all three
    // and error keeps the first failure. If metrics fails, for example, settings and number are
    // both empty and the reply is a 500.
    const auto metrics = bot.metrics(&error);
    const auto settings = metrics ? bot.settings(&error) : std::nullopt;
    const auto number = settings ? bot.accountNumber(&error) : std::nullopt;
    if (!number)
        return storeFailure(error);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // An empty account number is reported as JSON null. The uptime is in whole seconds of
    // wall-clock time: a start at 12:00:00.900 seen at 12:01:30.200 gives 89.
    return jsonResponse(
        QJsonObject{
            {QStringLiteral("connection_state"), QStringLiteral("connected")},
            {QStringLiteral("phone_number"), number->isEmpty() ? QJsonValue() : QJsonValue(*number)},
            {QStringLiteral("bot_enabled"), settings->botEnabled},
            {QStringLiteral("started_at"), m_startedAt.toString(Qt::ISODateWithMs)},
            {QStringLiteral("uptime"), m_startedAt.secsTo(now)},
            {QStringLiteral("metrics"),
             QJsonObject{{QStringLiteral("messagesProcessed"), metrics->messagesProcessed},
                         {QStringLiteral("connectionAttempts"), metrics->connectionAttempts}}},
        },
        200);
}

QHttpServerResponse BotApiModule::settings()
{
    QString error;
    const auto settings = store().settings(&error);
    if (!settings)
        return storeFailure(error);
    return jsonResponse(
        QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("settings"), settings->toJson()}},
        200);
}

QHttpServerResponse BotApiModule::toggle()
{
    QString error;
    const auto enabled = store().toggleEnabled(&error);
    // This asks whether the store succeeded, not whether the bot is on: a successful switch to off
    // is an optional that holds false.
    if (!enabled)
        return storeFailure(error);
    return jsonResponse(
        QJsonObject{{QStringLiteral("success"), true},
                    {QStringLiteral("bot_enabled"), *enabled},
                    {QStringLiteral("message"),
                     *enabled ? QStringLiteral("Bot activado") : QStringLiteral("Bot desactivado")}},
        200);
}

QHttpServerResponse BotApiModule::setResponseTypes(const QHttpServerRequest &request)
{
    auto body = objectBody(request, m_ctx.config.maxBodyBytes);
    // get_if gives null when the variant holds the object, so past this return the std::get below
    // cannot throw.
    if (auto *refusal = std::get_if<QHttpServerResponse>(&body))
        return std::move(*refusal);
    const QJsonObject &object = std::get<QJsonObject>(body);
    const QJsonValue contacts = object.value(QLatin1String("respond_to_contacts"));
    const QJsonValue nonContacts = object.value(QLatin1String("respond_to_non_contacts"));
    const QJsonValue groups = object.value(QLatin1String("respond_to_groups"));
    // An absent field reads as undefined, which is not a bool, so it is refused just like 1 or
    // "true". All three are required because they are written together, and a default for a
    // missing one would silently change a setting.
    if (!contacts.isBool() || !nonContacts.isBool() || !groups.isBool()) {
        return jsonResponse(errorBody(QStringLiteral("respond_to_contacts, respond_to_non_contacts y "
                                                     "respond_to_groups deben ser true o false")),
                            400);
    }
    QString error;
    if (!store().setResponseTypes(contacts.toBool(), nonContacts.toBool(), groups.toBool(), &error))
        return storeFailure(error);
    return jsonResponse(
        QJsonObject{{QStringLiteral("success"), true},
                    {QStringLiteral("message"), QStringLiteral("Tipos de respuesta actualizados")}},
        200);
}

QHttpServerResponse BotApiModule::changeList(const QHttpServerRequest &request, BotStore::PhoneList list,
                                             bool add)
{
    auto body = objectBody(request, m_ctx.config.maxBodyBytes);
    if (auto *refusal = std::get_if<QHttpServerResponse>(&body))
        return std::move(*refusal);
    const QJsonValue number = std::get<QJsonObject>(body).value(QLatin1String("phone_number"));
    // Trimming serves only to detect a blank number. The text goes on to the store as it was sent,
    // outer spaces included.
    if (!number.isString() || number.toString().trimmed().isEmpty())
        return jsonResponse(errorBody(QStringLiteral("Se requiere phone_number")), 400);
    // What is added is checked in full; a number stored before the check can still be removed,
    // but no database holds a NUL, and it cannot be looked for.
    const std::optional<QString> fault = add ? phoneNumberFault(number.toString())
                                         : number.toString().contains(QChar(0))
                                             ? std::optional(kControlCharacters)
                                             : std::nullopt;
    // A number of 40 characters is therefore refused with 400 when added, yet reaches the store
    // when removed.
    if (fault)
        return jsonResponse(errorBody(*fault), 400);

    const ListWords words = wordsFor(list);
    QString error;
    BotStore bot = store();
    const BotStore::ListChange change = add ? bot.addNumber(list, number.toString(), &error)
                                            : bot.removeNumber(list, number.toString(), &error);
    // Only Done goes on to the success reply. An unchanged list answers 404 whether the number was
    // already there or was missing, and the message tells the two apart.
    switch (change) {
    case BotStore::ListChange::Done:
        break;
    case BotStore::ListChange::AlreadyListed:
        return jsonResponse(errorBody(QStringLiteral("El número ya está en la ") + words.name), 404);
    case BotStore::ListChange::NotListed:
        return jsonResponse(errorBody(QStringLiteral("El número no está en la ") + words.name), 404);
    case BotStore::ListChange::Failed:
        return storeFailure(error);
    }
    // The list is read back after the change as a separate step, so it may already show another
    // request's change too. A failure here answers 500 although the change itself has been made.
    const auto numbers = bot.numbers(list, &error);
    if (!numbers)
        return storeFailure(error);
    const QString message =
        (add ? QStringLiteral("Número agregado a la ") : QStringLiteral("Número removido de la ")) +
        words.name;
    return jsonResponse(QJsonObject{{QStringLiteral("success"), true},
                                    {words.key, QJsonArray::fromStringList(*numbers)},
                                    {QStringLiteral("message"), message}},
                        200);
}

} // namespace vserver
