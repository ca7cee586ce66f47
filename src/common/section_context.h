#pragma once

#include <QHash>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <vector>

class SnackQueue;
class SupabaseClient;

// What the home shell hands every section: all that a section may use of the rest of the
// console. The backend client (which LiveTable, PostgrestClient and the administrative calls go
// through), the message queue, where the administrative functions and the bot server are, and
// the services that outlive one visit of a section:
//
//     context()->messages().show(SnackMessage::Success, QStringLiteral("Entrada eliminada"));
//     DashboardService *figures = context()->shared<DashboardService>();
//
// A shared service is a QObject made on first use as Service(context, parent) and kept as long
// as the context; the application root may say how one of them is made instead (provide()).
// The root makes the context that the shell hands out; a test makes its own, over a backend
// client of its choice or none at all.
class SectionContext : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Handed to each section by the home shell")

public:
    struct Addresses {
        QUrl functionsBaseUrl; // each administrative function is this, "/" and its name
        QUrl botServerUrl;
    };

    // Without a client nothing is read or sent: what a test of a section's pure parts needs.
    SectionContext(SupabaseClient *client, SnackQueue &messages, Addresses addresses,
                   QObject *parent = nullptr);
    ~SectionContext() override;

    SupabaseClient *client() const { return m_client; }
    SnackQueue &messages() const { return m_messages; }
    const QUrl &functionsBaseUrl() const { return m_addresses.functionsBaseUrl; }
    const QUrl &botServerUrl() const { return m_addresses.botServerUrl; }

    template<typename Service> Service *shared()
    {
        QObject *&slot = m_shared[&Service::staticMetaObject];
        if (!slot) {
            const auto made = m_makers.find(&Service::staticMetaObject);
            slot = made != m_makers.end() ? made.value()(*this) : new Service(*this, this);
            m_creationOrder.push_back(slot);
        }
        return static_cast<Service *>(slot);
    }

    // Whether that service exists yet (services are made on first use only).
    template<typename Service> bool hasShared() const
    {
        return m_shared.value(&Service::staticMetaObject) != nullptr;
    }

    // How that service is made when first asked for; before anybody asks. What it returns
    // belongs to the context from then on.
    template<typename Service> void provide(std::function<Service *(SectionContext &)> make)
    {
        m_makers.insert(
            &Service::staticMetaObject,
            [make = std::move(make)](SectionContext &context) -> QObject * { return make(context); });
    }

private:
    SupabaseClient *m_client;
    SnackQueue &m_messages;
    Addresses m_addresses;
    QHash<const QMetaObject *, std::function<QObject *(SectionContext &)>> m_makers;
    QHash<const QMetaObject *, QObject *> m_shared;
    std::vector<QObject *> m_creationOrder;
};
