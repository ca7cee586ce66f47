#pragma once

#include "common/result.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

// The bot's settings, under "settings" of the settings reply, each with its default when the
// key is absent or null.
struct BotSettings {
    bool botEnabled = true;
    bool respondToContacts = true;
    bool respondToNonContacts = false;
    bool respondToGroups = false;
    QStringList whitelistNumbers;
    QStringList blacklistNumbers;

    // Fails when "settings" is not a record, a switch is not true/false or a list holds
    // something other than texts.
    static Result<BotSettings> fromJson(const QJsonValue &settings);
};

// The bot server's status reply as a whole; any key may be missing.
struct BotStatus {
    QJsonObject raw;

    // Exactly "connected" is connected.
    bool isConnected() const;
    QString phoneNumberText() const;        // "N/A" when absent
    QString messagesProcessedText() const;  // "0" when absent
    QString connectionAttemptsText() const; // "0" when absent
};
