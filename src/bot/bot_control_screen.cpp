#include "bot/bot_control_screen.h"

#include "backend/supabase_client.h"
#include "common/palette.h"
#include "common/section_context.h"
#include "common/snack_queue.h"

namespace {

QString errorText(const QString &error)
{
    return QStringLiteral("Error: ") + error;
}

} // namespace

BotControlScreenState::BotControlScreenState(QObject *parent)
    : SectionState(Refresh::Offered, parent)
{
    m_statusTimer.setInterval(statusIntervalMs);
    connect(&m_statusTimer, &QTimer::timeout, this, &BotControlScreenState::fetchStatus);
}

BotControlScreenState::~BotControlScreenState() = default;

void BotControlScreenState::useContext(SectionContext &context)
{
    if (SupabaseClient *client = context.client())
        m_bot = std::make_unique<BotServerClient>(*client->network(), context.botServerUrl(),
                                                  [client] { return client->accessToken(); });
}

QString BotControlScreenState::connectionText() const
{
    return connected() ? QStringLiteral("✅ Conectado") : QStringLiteral("❌ Desconectado");
}

QColor BotControlScreenState::connectionColor() const
{
    // fromRgba keeps the alpha of the palette value; the QColor constructor that takes a QRgb
    // would ignore it.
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
    // An equal text emits nothing, which keeps a two-way binding with the field from looping. Null
    // and empty strings compare equal, so clearing an empty field is silent too.
    if (text == m_phoneNumber)
        return;
    m_phoneNumber = text;
    emit phoneNumberChanged();
}

void BotControlScreenState::open()
{
    // Opening again while the timer runs must not read the settings a second time or restart the
    // wait for the next tick.
    if (m_statusTimer.isActive())
        return;
    loadSettings();
    // The first tick comes a full interval from now, 2 s by default, so the settings request goes
    // out ahead of the first status request.
    m_statusTimer.start();
}

void BotControlScreenState::setStatusInterval(int ms)
{
    // On a running timer this also restarts the wait, so the next status request is due a full new
    // interval from now.
    m_statusTimer.setInterval(ms);
}

void BotControlScreenState::loadSettings()
{
    // m_loading starts as true, so on the first opening this emits nothing; it matters for later
    // reloads.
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
    // Counted before the call, so that even a reply delivered at once could not take the count
    // below zero.
    ++m_statusRequests;
    m_bot->fetchStatus(this, [this](const BotReply<BotStatus> &reply) {
        // The place is given back before the outcome is looked at, so a failed reply frees it just
        // as a good one does.
        --m_statusRequests;
        takeStatusReply(reply);
    });
}

// No target state is sent and nothing changes here: the button follows the state that the reply
// reports.
void BotControlScreenState::toggleBot()
{
    if (m_bot)
        m_bot->toggleBot(this, [this](const BotReply<BotToggleResult> &reply) { takeToggleReply(reply); });
}

void BotControlScreenState::setResponseType(ResponseType type, bool on)
{
    // A reference to the chosen switch, so the comparison and the write below serve all three;
    // Groups is the fallback case.
    bool &value = type == ResponseType::Contacts      ? m_settings.respondToContacts
                  : type == ResponseType::NonContacts ? m_settings.respondToNonContacts
                                                      : m_settings.respondToGroups;
    if (value != on) {
        value = on;
        emit responseTypesChanged();
    }
    // Sent even when the value was already the same. The server gets all three switches together:
    // with contacts on and the others off, turning groups on sends true, false, true.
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
        showMessage(SnackMessage::MissingInput, QStringLiteral("Ingresa un número de teléfono"));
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

// Works on the number passed in and leaves the text field alone, so the reply handler needs to
// know just the list.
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
    // An outcome that is neither a success nor a failure leaves the settings and the busy
    // indicator as they are.
    if (!reply.ok())
        return;
    // The busy indicator stays: the status card has nothing to show before a status reply.
    const BotSettings &settings = *reply.value;
    setBotEnabled(settings.botEnabled);
    // The three switches share one signal, so they are compared first and then copied together; a
    // change in two of them still emits once.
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
    // A failed poll keeps the last good status on show and raises no message; otherwise an
    // unreachable server would bring up a snack at every tick.
    if (!reply.ok())
        return;
    const BotStatus &status = *reply.value;
    // The reply carries more than the card shows (the bot's uptime, for one): only a change of
    // what is shown redraws the card, so an idle screen stays idle.
    const bool shownChanged = status.isConnected() != m_status.isConnected() ||
                              status.phoneNumberText() != m_status.phoneNumberText() ||
                              status.messagesProcessedText() != m_status.messagesProcessedText() ||
                              status.connectionAttemptsText() != m_status.connectionAttemptsText();
    // Stored after the comparison, which needs the old values, and stored even when no shown text
    // differs.
    m_status = status;
    if (shownChanged)
        emit statusChanged();
    // Comes after statusChanged, so the card already has its data when the busy indicator goes
    // away.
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
        showMessage(SnackMessage::Success, reply.value->message);
    else
        showError(reply.error);
}

void BotControlScreenState::takeResponseTypesReply(const BotReply<std::monostate> &reply)
{
    if (reply.ok())
        showMessage(SnackMessage::Success, QStringLiteral("Configuración actualizada"));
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
        showMessage(SnackMessage::Success, reply.value->message);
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
    showMessage(SnackMessage::Success, list == PhoneList::White ? QStringLiteral("Removido de lista blanca")
                                                                : QStringLiteral("Removido de lista negra"));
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

// Replaces the whole list with the server's version. The comparison includes order, so the same
// numbers in another order count as a change.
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

void BotControlScreenState::showMessage(SnackMessage::Kind kind, const QString &text) const
{
    // Every message of this section is a brief one.
    if (context())
        context()->messages().show(kind, text, SnackMessage::Brief);
}

void BotControlScreenState::showError(const QString &error) const
{
    showMessage(SnackMessage::Error, errorText(error));
}
