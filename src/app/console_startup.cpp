/*
 * Brings the console up in two steps. The first reads the settings, registers the platform
 * services, prepares what the splash needs and creates the backend client and then the application
 * root that uses it. The second loads the main QML and puts off the remaining fonts and the window
 * icon until a frame has been shown or a second has passed. The first step must succeed before the
 * second is run, and tear-down goes in the reverse order of creation.
 */
#include "app/console_startup.h"

#include "app/my_app.h"
#include "app/platform_services.h"
#include "app/supabase_service.h"
#include "backend/session_store.h"
#include "backend/supabase_client.h"
#include "common/log_categories.h"
#include "common/quick_item_accessible.h"

#include <QDebug>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>

ConsoleStartup::ConsoleStartup() = default;

ConsoleStartup::~ConsoleStartup()
{
    // The application root was given the service's client, so it goes first. Left to the member's
    // own destruction, it would outlive shutdown(), because members are destroyed after this body.
    m_app.reset();
    SupabaseService::shutdown();
}

namespace {

constexpr std::initializer_list<const char *> textFonts = {"Poppins-Regular.ttf", "Poppins-Medium.ttf",
                                                           "Poppins-SemiBold.ttf", "Poppins-Bold.ttf"};
constexpr std::initializer_list<const char *> iconFonts = {"MaterialIcons-Regular.ttf",
                                                           "MaterialIconsOutlined-Regular.woff"};

} // namespace

bool ConsoleStartup::loadFonts(std::initializer_list<const char *> files)
{
    bool ok = true;
    for (const char *file : files) {
        const QString path = QStringLiteral(":/Velora/assets/fonts/") + QLatin1String(file);
        // A negative id means the font was not registered. The loop carries on, so one bad file
        // costs that font and not the ones after it.
        if (QFontDatabase::addApplicationFont(path) < 0) {
            qCInfo(lcApp).noquote() << "Could not load the font" << path;
            ok = false;
        }
    }
    return ok;
}

bool ConsoleStartup::loadFonts()
{
    // Loaded into a variable first so that a failure here does not short-circuit the icon fonts:
    // both lists are tried, and the result is true when both loaded completely.
    const bool text = loadFonts(textFonts);
    return loadFonts(iconFonts) && text;
}

void ConsoleStartup::prepareSplashToolkit()
{
    // The style has to be chosen before QML that uses Qt Quick Controls is loaded; a later call
    // has no effect.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QuickItemAccessible::install();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    loadFonts(textFonts);
    QFont font(MyApp::fontFamily());
    // In pixels, not points, so the size does not follow the screen's reported DPI.
    font.setPixelSize(14);
    QGuiApplication::setFont(font);
}

void ConsoleStartup::completeToolkit()
{
    loadFonts(iconFonts);
    // Windows shown already take the application's icon as it changes.
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/Velora/assets/logo/logo.png")));
}

void ConsoleStartup::prepareToolkit()
{
    prepareSplashToolkit();
    completeToolkit();
}

Result<void> ConsoleStartup::prepare()
{
    const QString path = AppSettings::defaultPath();
    // Stored before loading, so settingsPath() can name the file even when it is refused.
    m_settingsPath = path;
    Result<AppSettings> settings = AppSettings::load(path);
    // Returns before a service is registered or the client made, so app() is still null after this
    // failure.
    if (!settings.ok())
        return Result<void>::failure(settings.error());
    // A missing key is logged and remembered, but does not stop the start-up.
    m_anonKeyMissing = settings.value().anonKey.isEmpty();
    if (m_anonKeyMissing) {
        qCInfo(lcApp).noquote() << "No AnonKey in" << path + QStringLiteral(":")
                                << "the backend will refuse every call. Write the file with"
                                << "`velora-server --data DIR --write-console-config"
                                << path + QStringLiteral("`") << "or set AnonKey to the project's anon key.";
    }

    PlatformServices::registerAll(PlatformServices::standard());
    prepareSplashToolkit();

    const AppSettings &values = settings.value();
    // Must come before MyApp is built, which takes the client created here.
    SupabaseService::initialize(values.backendUrl, values.anonKey,
                                SupabaseService::defaultSessionStore(values.backendUrl));
    m_app = std::make_unique<MyApp>(values, SupabaseService::client());
    qCDebug(lcApp).noquote() << "Settings read from" << path + QStringLiteral(": backend")
                             << values.backendUrl.toString();
    return Result<void>::success();
}

bool ConsoleStartup::showWindow(QQmlApplicationEngine &engine)
{
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.load(mainQml());
    // load() reports failure through an empty list of root objects.
    if (engine.rootObjects().isEmpty())
        return false;
    // The icon fonts (half a megabyte, one of them compressed) and the large window icon wait
    // until the splash is on screen: nothing on it uses them, and the person sees the window
    // sooner. A window that shows no frame (started minimised) has them after a second.
    auto *completion = new QTimer(&engine);
    completion->setSingleShot(true);
    // The timer is the context of its own connection and a child of the engine, so nothing runs
    // once either is gone.
    QObject::connect(completion, &QTimer::timeout, completion, [completion] {
        completeToolkit();
        completion->deleteLater();
    });
    completion->start(1000);
    // Restarting a running timer replaces its wait: a first frame at 200 ms brings completion on
    // then, not at 1000 ms. If the root object is not a window, the one-second wait stands.
    if (auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst())) {
        // With a threaded render loop the signal comes from the render thread, and a timer may be
        // started only from its own, hence the queued connection. Single-shot, because later
        // frames must not restart it.
        QObject::connect(
            window, &QQuickWindow::frameSwapped, completion, [completion] { completion->start(0); },
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    }
    return true;
}
