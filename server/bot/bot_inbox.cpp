/*
 * Turns one incoming message into an optional answer and a logged row. receive reads the settings
 * anew for each message, lets botAnswers decide, and queries the knowledge base only when a reply
 * is due. The insert follows in both cases, and the processed counter moves last, once the row is
 * stored. The first step that fails ends the run with an empty optional and leaves its text in
 * error.
 */
#include "bot/bot_inbox.h"

#include "bot/bot_store.h"
#include "storage/table_store.h"

namespace vserver {

namespace {

// Lower case without accents, so that "envío" finds the keyword "envio" and the other way round.
QString folded(const QString &text)
{
    // Form D splits an accented letter into its base and a combining mark, which the loop then
    // drops: "ñ" becomes "n".
    const QString decomposed = text.toLower().normalized(QString::NormalizationForm_D);
    QString result;
    result.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            result.append(c);
    }
    return result;
}

} // namespace

QString BotInbox::fallbackAnswer()
{
    return QStringLiteral("¡Gracias por escribirnos! Un asesor te responderá en breve.");
}

QString BotInbox::knowledgeBaseAnswer(const QList<QJsonObject> &entries, const QString &text)
{
    const QString message = folded(text);
    const QJsonObject *best = nullptr;
    for (const QJsonObject &entry : entries) {
        // An entry without a boolean active field counts as active.
        if (!entry.value(QLatin1String("active")).toBool(true))
            continue;
        const QStringList keywords =
            entry.value(QLatin1String("keywords")).toString().split(QLatin1Char(','));
        const bool matches = std::any_of(keywords.begin(), keywords.end(), [&](const QString &keyword) {
            const QString word = folded(keyword.trimmed());
            // Every message contains the empty string, so the blank keyword in "envio,,precio" has
            // to be ruled out. The match is by substring: "pago" is also found in "pagos".
            return !word.isEmpty() && message.contains(word);
        });
        if (!matches)
            continue;
        const qint64 priority = entry.value(QLatin1String("priority")).toInteger(50);
        // Strictly greater, so of two matching entries with equal priority the earlier one stays;
        // a missing priority counts as 50.
        if (!best || priority > best->value(QLatin1String("priority")).toInteger(50))
            best = &entry;
    }
    return best ? best->value(QLatin1String("answer")).toString() : QString();
}

std::optional<BotReply> BotInbox::receive(const IncomingChat &chat, const QString &text, QString *error)
{
    BotStore store(*m_ctx.db);
    const auto settings = store.settings(error);
    if (!settings)
        return std::nullopt;

    BotReply reply;
    reply.answered = botAnswers(*settings, chat);
    if (reply.answered) {
        TableQuery active =
            TableQuery::where({RowFilter::eq(QStringLiteral("active"), QStringLiteral("true"))});
        const auto entries = m_tables.select(QStringLiteral("knowledge_base_velora"), active);
        if (!entries.ok()) {
            *error = entries.error().message;
            return std::nullopt;
        }
        reply.answer = knowledgeBaseAnswer(entries.value().objects(), text);
        if (reply.answer.isEmpty())
            reply.answer = fallbackAnswer();
    }

    // An unanswered message is stored with a null response rather than an empty text.
    const auto logged =
        m_tables.insert(QStringLiteral("customer_queries_velora"),
                        {QJsonObject{{QStringLiteral("customer_phone"), chat.phoneNumber},
                                     {QStringLiteral("query"), text},
                                     {QStringLiteral("response"),
                                      reply.answered ? QJsonValue(reply.answer) : QJsonValue()}}});
    if (!logged.ok()) {
        *error = logged.error().message;
        return std::nullopt;
    }
    reply.queryRow = logged.value().object(0);
    if (reply.answered && !store.countProcessedMessage(error))
        return std::nullopt;
    return reply;
}

} // namespace vserver
