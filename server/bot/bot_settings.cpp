/*
 * Writes the bot's settings out as JSON and decides, by a fixed order of checks, whether a message
 * gets a reply.
 */
#include "bot/bot_settings.h"

#include <QJsonArray>

namespace vserver {

QJsonObject BotSettings::toJson() const
{
    return QJsonObject{{QStringLiteral("bot_enabled"), botEnabled},
                       {QStringLiteral("respond_to_contacts"), respondToContacts},
                       {QStringLiteral("respond_to_non_contacts"), respondToNonContacts},
                       {QStringLiteral("respond_to_groups"), respondToGroups},
                       {QStringLiteral("whitelist_numbers"), QJsonArray::fromStringList(whitelistNumbers)},
                       {QStringLiteral("blacklist_numbers"), QJsonArray::fromStringList(blacklistNumbers)}};
}

bool botAnswers(const BotSettings &settings, const IncomingChat &chat)
{
    if (!settings.botEnabled)
        return false;
    // Tested before the whitelist, so a number on both lists gets no reply.
    if (settings.blacklistNumbers.contains(chat.phoneNumber))
        return false;
    if (settings.whitelistNumbers.contains(chat.phoneNumber))
        return true;
    // The group test comes before the contact test: a contact writing in a group is answered only
    // if respondToGroups is set.
    if (chat.inGroup)
        return settings.respondToGroups;
    return chat.fromContact ? settings.respondToContacts : settings.respondToNonContacts;
}

} // namespace vserver
