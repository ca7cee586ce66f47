#pragma once

#include "backend/bot_records.h"
#include "backend/bot_server_client.h"
#include "common/section_state.h"
#include "common/snack_queue.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <variant>

// The state of the bot control section ("Bot Manager"): the bot's last status, its settings as
// last read or changed, the phone number being typed, and every call to the bot server.
//
// The busy indicator stays up from opening (and from each reload) until a status reply
// succeeds; a good settings read does not end it, a failed one does. The status is asked for
// every 2 seconds from opening, whatever the replies; since each request may wait up to 5
// seconds, up to three may be under way, and a tick that finds three still out sends nothing.
// Every call takes this object as its context, so once the section closes nothing more is
// sent and replies still under way are dropped.
class BotControlScreenState : public SectionState {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool connected READ connected NOTIFY statusChanged)
    Q_PROPERTY(QString connectionText READ connectionText NOTIFY statusChanged)
    Q_PROPERTY(QColor connectionColor READ connectionColor NOTIFY statusChanged)
    Q_PROPERTY(QString phoneNumberText READ phoneNumberText NOTIFY statusChanged)
    Q_PROPERTY(QString messagesProcessedText READ messagesProcessedText NOTIFY statusChanged)
    Q_PROPERTY(QString connectionAttemptsText READ connectionAttemptsText NOTIFY statusChanged)

    Q_PROPERTY(bool botEnabled READ botEnabled NOTIFY botEnabledChanged)
    // The on/off button names the present state, not the action.
    Q_PROPERTY(QString toggleText READ toggleText NOTIFY botEnabledChanged)
    Q_PROPERTY(QColor toggleColor READ toggleColor NOTIFY botEnabledChanged)

    Q_PROPERTY(bool respondToContacts READ respondToContacts NOTIFY responseTypesChanged)
    Q_PROPERTY(bool respondToNonContacts READ respondToNonContacts NOTIFY responseTypesChanged)
    Q_PROPERTY(bool respondToGroups READ respondToGroups NOTIFY responseTypesChanged)

    Q_PROPERTY(QStringList whitelist READ whitelist NOTIFY whitelistChanged)
    Q_PROPERTY(QStringList blacklist READ blacklist NOTIFY blacklistChanged)
    // The text of the phone number field, shared by both lists.
    Q_PROPERTY(QString phoneNumber READ phoneNumber WRITE setPhoneNumber NOTIFY phoneNumberChanged)

public:
    enum class PhoneList { White, Black };
    enum class ResponseType { Contacts, NonContacts, Groups };

    static constexpr int statusIntervalMs = 2000;
    static constexpr int maxStatusRequests = 3;

    explicit BotControlScreenState(QObject *parent = nullptr);
    ~BotControlScreenState() override;

    bool loading() const override { return m_loading; }
    bool connected() const { return m_status.isConnected(); }
    QString connectionText() const;
    QColor connectionColor() const;
    QString phoneNumberText() const { return m_status.phoneNumberText(); }
    QString messagesProcessedText() const { return m_status.messagesProcessedText(); }
    QString connectionAttemptsText() const { return m_status.connectionAttemptsText(); }
    bool botEnabled() const { return m_settings.botEnabled; }
    QString toggleText() const;
    QColor toggleColor() const;
    bool respondToContacts() const { return m_settings.respondToContacts; }
    bool respondToNonContacts() const { return m_settings.respondToNonContacts; }
    bool respondToGroups() const { return m_settings.respondToGroups; }
    QStringList whitelist() const { return m_settings.whitelistNumbers; }
    QStringList blacklist() const { return m_settings.blacklistNumbers; }
    QString phoneNumber() const { return m_phoneNumber; }
    void setPhoneNumber(const QString &text);

    // Opening: the settings read and the periodic status, neither waited for.
    void open() override;
    // The status cadence; tests shorten it.
    void setStatusInterval(int ms);
    // The client every request goes through (null until the context is handed over, or when it
    // has no backend client); tests shorten its time limits.
    BotServerClient *botClient() const { return m_bot.get(); }

    // "Recargar" and a pull: the busy indicator until the next good status reply.
    Q_INVOKABLE void loadSettings();
    void refresh() override { loadSettings(); }
    Q_INVOKABLE void toggleBot();
    // A switch flipped: it keeps its new position whatever the reply.
    Q_INVOKABLE void setRespondToContacts(bool on) { setResponseType(ResponseType::Contacts, on); }
    Q_INVOKABLE void setRespondToNonContacts(bool on) { setResponseType(ResponseType::NonContacts, on); }
    Q_INVOKABLE void setRespondToGroups(bool on) { setResponseType(ResponseType::Groups, on); }
    void setResponseType(ResponseType type, bool on);
    // The field's text to a list; an empty field sends nothing and asks for a number.
    Q_INVOKABLE void addToWhitelist() { addToList(PhoneList::White); }
    Q_INVOKABLE void addToBlacklist() { addToList(PhoneList::Black); }
    void addToList(PhoneList list);
    Q_INVOKABLE void removeFromWhitelist(const QString &number) { removeFromList(PhoneList::White, number); }
    Q_INVOKABLE void removeFromBlacklist(const QString &number) { removeFromList(PhoneList::Black, number); }
    void removeFromList(PhoneList list, const QString &number);

    // What each reply does to the state, whoever delivers it.
    void takeSettingsReply(const BotReply<BotSettings> &reply);
    void takeStatusReply(const BotReply<BotStatus> &reply);
    void takeToggleReply(const BotReply<BotToggleResult> &reply);
    void takeResponseTypesReply(const BotReply<std::monostate> &reply);
    // `sent` is the number as it went out: the field is emptied after an add only while it
    // still holds that number, so what was typed meanwhile is kept.
    void takeAddReply(PhoneList list, const QString &sent, const BotReply<BotListResult> &reply);
    void takeRemoveReply(PhoneList list, const BotReply<BotListResult> &reply);

signals:
    void statusChanged();
    void botEnabledChanged();
    void responseTypesChanged();
    void whitelistChanged();
    void blacklistChanged();
    void phoneNumberChanged();

protected:
    void useContext(SectionContext &context) override;

private:
    void fetchStatus();
    void updateResponseTypes();
    void setLoading(bool loading);
    void setBotEnabled(bool enabled);
    void setList(PhoneList list, const QStringList &numbers);
    void showMessage(SnackMessage::Kind kind, const QString &text) const;
    void showError(const QString &error) const;

    std::unique_ptr<BotServerClient> m_bot;
    QTimer m_statusTimer;
    int m_statusRequests = 0; // under way
    bool m_loading = true;
    BotStatus m_status;
    BotSettings m_settings;
    QString m_phoneNumber;
};
