#pragma once

#include "app/app_settings.h"
#include "common/snack_queue.h"

#include <QColor>
#include <QHash>
#include <QObject>
#include <QString>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>
#include <vector>

class QJSEngine;
class QQmlEngine;
class SectionContext;
class SupabaseClient;

// The application root: the window's fixed properties, the settings, the snack queue, the
// context the home shell hands its sections (with the services they share) and the shell's own
// services. A service is created the first time somebody asks for it by type and lives until the
// root goes, when the window closes:
//
//     AuthService *auth = MyApp::instance()->service<AuthService>();
//
// Only src/app asks the root for anything: a section works with what its context offers.
//
// A shared service is a QObject whose constructor takes its parent; for QML it is a singleton
// whose static create() returns MyApp::instance()->service<Itself>(). Give that constructor no
// default argument: Qt 6.4 default-constructs a singleton when it can, ignoring create(), and
// QML would then see a second service of its own.
class MyApp : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QColor brandColor READ brandColor CONSTANT)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(QString iconFontFamily READ iconFontFamily CONSTANT)
    Q_PROPERTY(QString outlinedIconFontFamily READ outlinedIconFontFamily CONSTANT)

public:
    MyApp(AppSettings settings, SupabaseClient *client, QObject *parent = nullptr);
    ~MyApp() override;

    // The root of this process; exists from start-up step 4 until the window closes.
    static MyApp *instance();
    static MyApp *create(QQmlEngine *, QJSEngine *);

    static QString title() { return QStringLiteral("Velora - Admin"); }
    static QColor brandColor();
    static QString fontFamily() { return QStringLiteral("Poppins"); }
    static QString iconFontFamily() { return QStringLiteral("Material Icons"); }
    // The same codepoints drawn in outline, for the symbols that have a filled and an outlined form.
    static QString outlinedIconFontFamily() { return QStringLiteral("Material Icons Outlined"); }

    const AppSettings &settings() const { return m_settings; }
    AppSettings &settings() { return m_settings; }
    SupabaseClient *client() const { return m_client; }
    SnackQueue *snacks() const { return m_snacks; }
    // What the home shell hands every section.
    SectionContext *sections() const { return m_sections; }

    template<typename Service> Service *service()
    {
        QObject *&slot = m_services[&Service::staticMetaObject];
        if (!slot) {
            slot = new Service(this);
            m_creationOrder.push_back(slot);
        }
        return static_cast<Service *>(slot);
    }

    // Whether a service exists yet (services are made on first use only).
    template<typename Service> bool hasService() const
    {
        return m_services.value(&Service::staticMetaObject) != nullptr;
    }

private:
    AppSettings m_settings;
    SupabaseClient *m_client;
    SnackQueue *m_snacks;
    SectionContext *m_sections;
    QHash<const QMetaObject *, QObject *> m_services;
    std::vector<QObject *> m_creationOrder;
};

// The root's snack queue, for QML as the singleton SnackQueue (the bar at the bottom of the
// window reads it).
struct SnackQueueForQml {
    Q_GADGET
    QML_FOREIGN(SnackQueue)
    QML_NAMED_ELEMENT(SnackQueue)
    QML_SINGLETON

public:
    static SnackQueue *create(QQmlEngine *, QJSEngine *);
};
