#pragma once

#include "backend/bot_records.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>
#include <variant>

class QNetworkAccessManager;

// How a bot server request ended. Only status 200 is a success; any other status is neither
// success nor error ("ignored": nothing is read, changed or shown). A success whose required
// "message" text is missing carries both the value (to be taken over) and an error.
template<typename T> struct BotReply {
    enum class Kind { Success, Ignored, Failure };

    Kind kind = Kind::Ignored;
    std::optional<T> value;
    QString error;

    bool ignored() const { return kind == Kind::Ignored; }
    bool failed() const { return kind == Kind::Failure; }
    bool ok() const { return kind == Kind::Success; }
};

struct BotToggleResult {
    bool botEnabled = false;
    QString message;
};

// The whole new list after an add or remove, and the text to show after an add.
struct BotListResult {
    QStringList numbers;
    QString message;
};

// The bot server's HTTP API under `BotServerUrl` (whose path is "/bot_velora"). Every request
// carries the signed-in user's access token as "Authorization: Bearer …", read as it is sent (none
// while signed out). Replies are delivered on the UI thread while `context` lives.
class BotServerClient {
public:
    BotServerClient(QNetworkAccessManager &network, QUrl botServerUrl,
                    std::function<QString()> accessToken = {});

    // 5 s for the status, 10 s for every other request.
    void setTimeouts(int statusMs, int otherMs);

    void fetchStatus(QObject *context, std::function<void(BotReply<BotStatus>)> done) const;
    void fetchSettings(QObject *context, std::function<void(BotReply<BotSettings>)> done) const;
    // The server flips the state and answers with the new one.
    void toggleBot(QObject *context, std::function<void(BotReply<BotToggleResult>)> done) const;
    // Always all three switches, the unchanged ones too.
    void setResponseTypes(bool contacts, bool nonContacts, bool groups, QObject *context,
                          std::function<void(BotReply<std::monostate>)> done) const;
    // Numbers go as typed, never checked or changed.
    void addToWhitelist(const QString &phoneNumber, QObject *context,
                        std::function<void(BotReply<BotListResult>)> done) const;
    void removeFromWhitelist(const QString &phoneNumber, QObject *context,
                             std::function<void(BotReply<BotListResult>)> done) const;
    void addToBlacklist(const QString &phoneNumber, QObject *context,
                        std::function<void(BotReply<BotListResult>)> done) const;
    void removeFromBlacklist(const QString &phoneNumber, QObject *context,
                             std::function<void(BotReply<BotListResult>)> done) const;

private:
    // The outcome of one request before its fields are read: ignored, failed, or a decoded
    // JSON body.
    struct RawReply;
    void send(const QByteArray &method, const QString &path, const QByteArray &body, int timeoutMs,
              QObject *context, std::function<void(const RawReply &)> done) const;
    void changeList(const QString &path, const char *listKey, bool messageRequired,
                    const QString &phoneNumber, QObject *context,
                    std::function<void(BotReply<BotListResult>)> done) const;

    QNetworkAccessManager &m_network;
    QUrl m_baseUrl;
    std::function<QString()> m_accessToken;
    int m_statusTimeoutMs = 5000;
    int m_otherTimeoutMs = 10000;
};
