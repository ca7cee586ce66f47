#pragma once

#include "bot/bot_settings.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace vserver {

struct ServerContext;
class TableStore;

// What the bot did with one customer message.
struct BotReply {
    bool answered = false;
    QString answer;       // empty when not answered
    QJsonObject queryRow; // the logged row of customer_queries_velora
};

// The bot's handling of a customer's WhatsApp message: it decides by its settings whether to
// answer, finds the answer in the knowledge base, logs the query (answered or not) in
// customer_queries_velora and counts the message as processed when it answered.
class BotInbox {
public:
    BotInbox(ServerContext &ctx, TableStore &tables)
        : m_ctx(ctx)
        , m_tables(tables)
    {
    }

    std::optional<BotReply> receive(const IncomingChat &chat, const QString &text, QString *error);

    // The answer of the active entry with the highest priority that has a keyword in the text
    // (compared without case and accents), or an empty text. Entries are rows of
    // knowledge_base_velora; keywords are separated by commas.
    static QString knowledgeBaseAnswer(const QList<QJsonObject> &entries, const QString &text);

    // Said when the knowledge base has nothing for the question.
    static QString fallbackAnswer();

private:
    ServerContext &m_ctx;
    TableStore &m_tables;
};

} // namespace vserver
