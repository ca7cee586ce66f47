#include "app/my_app.h"

#include "common/palette.h"

#include <QQmlEngine>

namespace {

MyApp *theRoot = nullptr;

} // namespace

MyApp::MyApp(AppSettings settings, SupabaseClient *client, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_client(client)
    , m_snacks(new SnackQueue(this))
{
    Q_ASSERT_X(!theRoot, "MyApp", "one application root at a time");
    theRoot = this;
}

MyApp::~MyApp()
{
    // Later services may build on earlier ones: they go first.
    for (auto it = m_creationOrder.rbegin(); it != m_creationOrder.rend(); ++it)
        delete *it;
    m_services.clear();
    theRoot = nullptr;
}

MyApp *MyApp::instance()
{
    return theRoot;
}

MyApp *MyApp::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(theRoot, QJSEngine::CppOwnership);
    return theRoot;
}

QColor MyApp::brandColor()
{
    return QColor::fromRgba(palette::brand);
}

SnackQueue *SnackQueueForQml::create(QQmlEngine *, QJSEngine *)
{
    SnackQueue *queue = MyApp::instance()->snacks();
    QJSEngine::setObjectOwnership(queue, QJSEngine::CppOwnership);
    return queue;
}
