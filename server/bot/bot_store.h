#pragma once

#include "bot/bot_settings.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace vserver {

class Database;

// The bot's counters since the bot server was first started.
struct BotMetrics {
    qint64 messagesProcessed = 0;
    qint64 connectionAttempts = 0;
};

// The bot's settings, phone lists and counters, kept in two tables of the server's database
// (one row of settings, one row per listed number) so that they survive a restart. Every
// change is a single statement, so two requests that arrive together cannot lose one another.
class BotStore {
public:
    enum class PhoneList { White, Black };
    enum class ListChange { Done, AlreadyListed, NotListed, Failed };

    explicit BotStore(Database &db)
        : m_db(db)
    {
    }

    // Creates the tables and the settings row with the defaults when missing.
    bool createSchema(QString *error);

    std::optional<BotSettings> settings(QString *error);
    std::optional<QStringList> numbers(PhoneList list, QString *error);
    std::optional<BotMetrics> metrics(QString *error);
    // The number of the bot's own WhatsApp account.
    std::optional<QString> accountNumber(QString *error);

    // Flips the bot on or off and returns the new state.
    std::optional<bool> toggleEnabled(QString *error);
    bool setResponseTypes(bool contacts, bool nonContacts, bool groups, QString *error);
    ListChange addNumber(PhoneList list, const QString &number, QString *error);
    ListChange removeNumber(PhoneList list, const QString &number, QString *error);

    bool countConnectionAttempt(QString *error);
    bool countProcessedMessage(QString *error);

private:
    bool increment(const char *column, QString *error);

    Database &m_db;
};

} // namespace vserver
