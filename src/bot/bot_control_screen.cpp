#include "bot/bot_control_screen.h"

#include "app/my_app.h"
#include "app/snack_queue.h"
#include "backend/supabase_client.h"
#include "common/palette.h"

namespace {

QString errorText(const QString &error)
{
    return QStringLiteral("Error: ") + error;
}

} // namespace

BotControlScreenState::BotControlScreenState(QObject *parent)
    : QObject(parent)
{
    MyApp *app = MyApp::instance();
    if (app && app->client())
        m_bot = std::make_unique<BotServerClient>(*app->client()->network(), app->settings().botServerUrl,
                                                  [client = app->client()] { return client->accessToken(); });
    m_statusTimer.setInterval(statusIntervalMs);
    connect(&m_statusTimer, &QTimer::timeout, this, &BotControlScreenState::fetchStatus);
}

BotControlScreenState::~BotControlScreenState() = default;

QString BotControlScreenState::connectionText() const
{
    return connected() ? QStringLiteral("✅ Conectado") : QStringLiteral("❌ Desconectado");
}

QColor BotControlScreenState::connectionColor() const
{
    return QColor::fromRgba(connected() ? palette::green : palette::grey);
}

QString BotControlScreenState::toggleText() const
{
    return botEnabled() ? QStringLiteral("Bot Activo") : QStringLiteral("Bot Inactivo");
}

QColor BotControlScreenState::toggleColor() const
{
    return QColor::fromRgba(botEnabled() ? palette::green : palette::red);
}

void BotControlScreenState::setPhoneNumber(const QString &text)
{
    if (text == m_phoneNumber)
        return;
    m_phoneNumber = text;
    emit phoneNumberChanged();
}

void BotControlScreenState::open()
{
    if (m_statusTimer.isActive())
        return;
    loadSettings();
    m_statusTimer.start();
}

void BotControlScreenState::setStatusInterval(int ms)
{
    m_statusTimer.setInterval(ms);
}

void BotControlScreenState::loadSettings()
{
    setLoading(true);
    if (m_bot)
        m_bot->fetchSettings(this, [this](const BotReply<BotSettings> &reply) { takeSettingsReply(reply); });
}

void BotControlScreenState::fetchStatus()
{
    // Replies that time out free their place after 5 s, so at the 2 s cadence a fourth is never
    // due; should the timer run late and bunch its ticks, the bot server still sees no more.
    if (!m_bot || m_statusRequests >= maxStatusRequests)
        return;
    ++m_statusRequests;
    m_bot->fetchStatus(this, [this](const BotReply<BotStatus> &reply) {
        --m_statusRequests;
        takeStatusReply(reply);
    });
}

void BotControlScreenState::toggleBot()
{
    if (m_bot)
        m_bot->toggleBot(this, [this](const BotReply<BotToggleResult> &reply) { takeToggleReply(reply); });
}

void BotControlScreenState::setResponseType(ResponseType type, bool on)
{
    bool &value = type == ResponseType::Contacts      ? m_settings.respondToContacts
                  : type == ResponseType::NonContacts ? m_settings.respondToNonContacts
                                                      : m_settings.respondToGroups;
    if (value != on) {
        value = on;
        emit responseTypesChanged();
    }
    updateResponseTypes();
}

void BotControlScreenState::updateResponseTypes()
{
    if (!m_bot)
        return;
    m_bot->setResponseTypes(m_settings.respondToContacts, m_settings.respondToNonContacts,
                            m_settings.respondToGroups, this,
                            [this](const BotReply<std::monostate> &reply) { takeResponseTypesReply(reply); });
}

void BotControlScreenState::addToList(PhoneList list)
{
    if (m_phoneNumber.isEmpty()) {
        showMessage(QStringLiteral("Ingresa un número de teléfono"), palette::orange);
        return;
    }
    if (!m_bot)
        return;
    const QString number = m_phoneNumber;
    auto done = [this, list, number](const BotReply<BotListResult> &reply) {
        takeAddReply(list, number, reply);
    };
    if (list == PhoneList::White)
        m_bot->addToWhitelist(number, this, done);
    else
        m_bot->addToBlacklist(number, this, done);
}

void BotControlScreenState::removeFromList(PhoneList list, const QString &number)
{
    if (!m_bot)
        return;
    auto done = [this, list](const BotReply<BotListResult> &reply) { takeRemoveReply(list, reply); };
    if (list == PhoneList::White)
        m_bot->removeFromWhitelist(number, this, done);
    else
        m_bot->removeFromBlacklist(number, this, done);
}

void BotControlScreenState::takeSettingsReply(const BotReply<BotSettings> &reply)
{
    if (reply.failed()) {
        setLoading(false);
        return;
    }
    if (!reply.ok())
        return;
    // The busy indicator stays: the status card has nothing to show before a status reply.
    const BotSettings &settings = *reply.value;
    setBotEnabled(settings.botEnabled);
    if (settings.respondToContacts != m_settings.respondToContacts ||
        settings.respondToNonContacts != m_settings.respondToNonContacts ||
        settings.respondToGroups != m_settings.respondToGroups) {
        m_settings.respondToContacts = settings.respondToContacts;
        m_settings.respondToNonContacts = settings.respondToNonContacts;
        m_settings.respondToGroups = settings.respondToGroups;
        emit responseTypesChanged();
    }
    setList(PhoneList::White, settings.whitelistNumbers);
    setList(PhoneList::Black, settings.blacklistNumbers);
}

void BotControlScreenState::takeStatusReply(const BotReply<BotStatus> &reply)
{
    if (!reply.ok())
        return;
    const BotStatus &status = *reply.value;
    // The reply carries more than the card shows (the bot's uptime, for one): only a change of
    // what is shown redraws the card, so an idle screen stays idle.
    const bool shownChanged = status.isConnected() != m_status.isConnected() ||
                              status.phoneNumberText() != m_status.phoneNumberText() ||
                              status.messagesProcessedText() != m_status.messagesProcessedText() ||
                              status.connectionAttemptsText() != m_status.connectionAttemptsText();
    m_status = status;
    if (shownChanged)
        emit statusChanged();
    setLoading(false);
}

void BotControlScreenState::takeToggleReply(const BotReply<BotToggleResult> &reply)
{
    if (reply.ignored())
        return;
    // A reply without its message still carries the new state, which is taken over.
    if (reply.value)
        setBotEnabled(reply.value->botEnabled);
    if (reply.ok())
        showMessage(reply.value->message, palette::green);
    else
        showError(reply.error);
}

void BotControlScreenState::takeResponseTypesReply(const BotReply<std::monostate> &reply)
{
    if (reply.ok())
        showMessage(QStringLiteral("Configuración actualizada"), palette::green);
    else if (reply.failed())
        showError(reply.error);
}

void BotControlScreenState::takeAddReply(PhoneList list, const QString &sent,
                                         const BotReply<BotListResult> &reply)
{
    if (reply.ignored())
        return;
    if (reply.value) {
        setList(list, reply.value->numbers);
        if (m_phoneNumber == sent)
            setPhoneNumber(QString());
    }
    if (reply.ok())
        showMessage(reply.value->message, palette::green);
    else
        showError(reply.error);
}

void BotControlScreenState::takeRemoveReply(PhoneList list, const BotReply<BotListResult> &reply)
{
    if (reply.ignored())
        return;
    if (reply.failed()) {
        showError(reply.error);
        return;
    }
    setList(list, reply.value->numbers);
    showMessage(list == PhoneList::White ? QStringLiteral("Removido de lista blanca")
                                         : QStringLiteral("Removido de lista negra"),
                palette::green);
}

void BotControlScreenState::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

void BotControlScreenState::setBotEnabled(bool enabled)
{
    if (m_settings.botEnabled == enabled)
        return;
    m_settings.botEnabled = enabled;
    emit botEnabledChanged();
}

void BotControlScreenState::setList(PhoneList list, const QStringList &numbers)
{
    QStringList &shown = list == PhoneList::White ? m_settings.whitelistNumbers : m_settings.blacklistNumbers;
    if (shown == numbers)
        return;
    shown = numbers;
    if (list == PhoneList::White)
        emit whitelistChanged();
    else
        emit blacklistChanged();
}

void BotControlScreenState::showMessage(const QString &text, QRgb colour) const
{
    if (MyApp *app = MyApp::instance())
        app->snacks()->show(text, QColor::fromRgba(colour), messageDurationMs);
}

void BotControlScreenState::showError(const QString &error) const
{
    showMessage(errorText(error), palette::red);
}
