#include "app/my_app.h"

#include "app/desktop_notifier.h"
#include "common/palette.h"
#include "common/section_context.h"
#include "orders/pending_orders.h"

#include <QQmlEngine>

namespace {

MyApp *theRoot = nullptr;

} // namespace

MyApp::MyApp(AppSettings settings, SupabaseClient *client, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_client(client)
    , m_snacks(new SnackQueue(this))
    , m_sections(new SectionContext(m_client, *m_snacks,
                                    {m_settings.functionsBaseUrl, m_settings.botServerUrl}, this))
{
    Q_ASSERT_X(!theRoot, "MyApp", "one application root at a time");
    theRoot = this;
    // New orders are told on the desktop, unless the person turned that off in an earlier run.
    m_sections->provide<PendingOrders>([this](SectionContext &sections) {
        auto *pending = new PendingOrders(sections, &sections);
        pending->setNotifier(std::make_unique<DesktopNotifier>());
        pending->keepChoiceIn(m_settings.orderNotifications,
                              [this](bool on) { return m_settings.setOrderNotifications(on); });
        return pending;
    });
}

MyApp::~MyApp()
{
    // Later services may build on earlier ones: they go first.
    for (auto it = m_creationOrder.rbegin(); it != m_creationOrder.rend(); ++it)
        delete *it;
    m_services.clear();
    // The sections' services before the queue and client they use.
    delete m_sections;
    theRoot = nullptr;
}

MyApp *MyApp::instance()
{
    return theRoot;
}

MyApp *MyApp::create(QQmlEngine *, QJSEngine *)
{
    // Without this the QML engine would take ownership of the singleton and delete an object that
    // C++ code owns.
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
