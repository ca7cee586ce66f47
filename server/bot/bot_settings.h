#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace vserver {

// What the bot answers: its switch, the kinds of chat it replies to and its two phone lists,
// the lists in the order the numbers were added.
struct BotSettings {
    bool botEnabled = true;
    bool respondToContacts = true;
    bool respondToNonContacts = false;
    bool respondToGroups = false;
    QStringList whitelistNumbers;
    QStringList blacklistNumbers;

    QJsonObject toJson() const;
};

// One message that reaches the bot from WhatsApp.
struct IncomingChat {
    QString phoneNumber; // the sender
    bool fromContact = false;
    bool inGroup = false;
};

// Whether the bot replies to a chat. A blacklisted sender is never answered, a whitelisted one
// always (while the bot is on); everyone else by the kind of chat.
bool botAnswers(const BotSettings &settings, const IncomingChat &chat);

} // namespace vserver
