#pragma once

// The desktop's Secret Service (org.freedesktop.secrets, as libsecret reaches it) in the state of
// a keyring that does not exist yet: nothing can be found, an item cannot be stored until the
// default collection is made, and making it needs a prompt that nobody answers, as when the
// person at the machine has not got to the dialog yet. Served on a connection of its own to the
// test's session bus.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QVariantMap>

class FakeSecretService : public QDBusVirtualObject {
public:
    explicit FakeSecretService(const QString &busAddress)
        : m_connection(QDBusConnection::connectToBus(busAddress, QStringLiteral("fake secret service")))
    {
        m_connection.registerVirtualObject(QStringLiteral("/org/freedesktop/secrets"), this,
                                           QDBusConnection::SubPath);
        m_registered = m_connection.registerService(QStringLiteral("org.freedesktop.secrets"));
    }

    ~FakeSecretService() override
    {
        m_connection.unregisterService(QStringLiteral("org.freedesktop.secrets"));
        m_connection.unregisterObject(QStringLiteral("/org/freedesktop/secrets"),
                                      QDBusConnection::UnregisterTree);
        QDBusConnection::disconnectFromBus(QStringLiteral("fake secret service"));
    }

    bool registered() const { return m_registered; }
    // "Interface.Member" of every call received, in order.
    const QStringList &calls() const { return m_calls; }

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QString member = message.member();
        m_calls.append(message.interface() + QLatin1Char('.') + member);
        const auto reply = [&](const QVariantList &arguments) {
            connection.send(message.createReply(arguments));
            return true;
        };
        const auto fail = [&](const char *name, const char *text) {
            connection.send(message.createErrorReply(QLatin1String(name), QLatin1String(text)));
            return true;
        };
        if (member == QLatin1String("GetAll"))
            return reply({QVariant::fromValue(QVariantMap())});
        if (member == QLatin1String("OpenSession")) {
            if (message.arguments().value(0).toString() != QLatin1String("plain"))
                return fail("org.freedesktop.DBus.Error.NotSupported", "only plain sessions");
            return reply({QVariant::fromValue(QDBusVariant(QString())),
                          QVariant::fromValue(QDBusObjectPath("/org/freedesktop/secrets/session/s1"))});
        }
        if (member == QLatin1String("SearchItems")) {
            const QList<QDBusObjectPath> none;
            return reply({QVariant::fromValue(none), QVariant::fromValue(none)});
        }
        if (member == QLatin1String("ReadAlias"))
            return reply({QVariant::fromValue(QDBusObjectPath("/"))});
        if (member == QLatin1String("CreateItem"))
            return fail("org.freedesktop.Secret.Error.NoSuchObject", "no such collection");
        if (member == QLatin1String("CreateCollection"))
            return reply({QVariant::fromValue(QDBusObjectPath("/")),
                          QVariant::fromValue(QDBusObjectPath("/org/freedesktop/secrets/prompt/p1"))});
        if (member == QLatin1String("Prompt"))
            return reply({}); // shown, and never answered: no Completed signal follows
        return fail("org.freedesktop.DBus.Error.UnknownMethod", "not in this fake");
    }

private:
    QDBusConnection m_connection;
    bool m_registered = false;
    QStringList m_calls;
};
