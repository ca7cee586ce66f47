#include "app/console_startup.h"

#include "app/my_app.h"
#include "app/platform_services.h"
#include "app/supabase_service.h"
#include "backend/session_store.h"
#include "backend/supabase_client.h"

#include <QDebug>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQuickStyle>

ConsoleStartup::ConsoleStartup() = default;

ConsoleStartup::~ConsoleStartup()
{
    m_app.reset();
    SupabaseService::shutdown();
}

bool ConsoleStartup::loadFonts()
{
    bool ok = true;
    for (const char *file :
         {"Poppins-Regular.ttf", "Poppins-Medium.ttf", "Poppins-SemiBold.ttf", "Poppins-Bold.ttf",
          "MaterialIcons-Regular.ttf", "MaterialIconsOutlined-Regular.woff"}) {
        const QString path = QStringLiteral(":/Velora/assets/fonts/") + QLatin1String(file);
        if (QFontDatabase::addApplicationFont(path) < 0) {
            qInfo().noquote() << "Could not load the font" << path;
            ok = false;
        }
    }
    return ok;
}

void ConsoleStartup::prepareToolkit()
{
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    loadFonts();
    QFont font(MyApp::fontFamily());
    font.setPixelSize(14);
    QGuiApplication::setFont(font);
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/Velora/assets/logo/logo.png")));
}

Result<void> ConsoleStartup::prepare()
{
    const QString path = AppSettings::defaultPath();
    Result<AppSettings> settings = AppSettings::load(path);
    if (!settings.ok())
        return Result<void>::failure(settings.error());
    if (settings.value().anonKey.isEmpty()) {
        qInfo().noquote() << "No AnonKey in" << path + QStringLiteral(":")
                          << "the backend will refuse every call. Write the file with"
                          << "`velora-server --data DIR --write-console-config" << path + QStringLiteral("`")
                          << "or set AnonKey to the project's anon key.";
    }

    PlatformServices::registerAll(PlatformServices::standard());
    prepareToolkit();

    const AppSettings &values = settings.value();
    SupabaseService::initialize(values.backendUrl, values.anonKey,
                                SupabaseService::defaultSessionStore(values.backendUrl));
    m_app = std::make_unique<MyApp>(values, SupabaseService::client());
    return Result<void>::success();
}

bool ConsoleStartup::showWindow(QQmlApplicationEngine &engine)
{
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.load(mainQml());
    return !engine.rootObjects().isEmpty();
}
