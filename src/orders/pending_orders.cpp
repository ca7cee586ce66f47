#include "orders/pending_orders.h"

#include "app/desktop_notifier.h"
#include "app/my_app.h"
#include "common/log_categories.h"
#include "common/order_record.h"
#include "common/order_status.h"

#include <QGuiApplication>
#include <QQmlEngine>

namespace {

const QString ordersTable = QStringLiteral("orders_velora");

} // namespace

PendingOrders::PendingOrders(QObject *parent)
    : QObject(parent)
    , m_notifier(std::make_unique<DesktopNotifier>())
    , m_windowActive([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; })
{
    connect(m_notifier.get(), &OrderNotifier::activated, this, &PendingOrders::requestOrder);
}

PendingOrders::~PendingOrders() = default;

PendingOrders *PendingOrders::create(QQmlEngine *, QJSEngine *)
{
    PendingOrders *pending = MyApp::instance()->service<PendingOrders>();
    QJSEngine::setObjectOwnership(pending, QJSEngine::CppOwnership);
    return pending;
}

void PendingOrders::start()
{
    if (m_table)
        return;
    m_table = std::make_unique<LiveTable>(ordersTable, this);
    // The ids are enough to count; every pending order, through the row cap.
    m_table->setQuery([] {
        return PostgrestQuery(ordersTable)
            .select({QStringLiteral("id")})
            .eq(QStringLiteral("status"), OrderStatus::pending);
    });
    m_table->onRows([this](const JsonRows &rows) {
        if (m_count == rows.size())
            return;
        m_count = int(rows.size());
        emit countChanged();
    });
    // The badge keeps its last count; the section shown reports its own failures.
    m_table->onFailure([](const QString &error) {
        qCInfo(lcOrders).noquote() << QStringLiteral("Error counting pending orders: ") + error;
    });
    m_table->onChange([this](const PostgresChange &change) { onChange(change); });
    m_table->followChanges(channelName);
    m_table->load();
}

void PendingOrders::stop()
{
    m_table.reset();
    if (m_count != 0) {
        m_count = 0;
        emit countChanged();
    }
}

bool PendingOrders::notificationsEnabled() const
{
    MyApp *app = MyApp::instance();
    return app && app->settings().orderNotifications;
}

void PendingOrders::setNotificationsEnabled(bool on)
{
    MyApp *app = MyApp::instance();
    if (!app || app->settings().orderNotifications == on)
        return;
    const Result<void> saved = app->settings().setOrderNotifications(on);
    if (!saved.ok())
        qCInfo(lcOrders).noquote() << "The notification choice holds until the console closes:"
                                   << saved.error();
    emit notificationsEnabledChanged();
}

void PendingOrders::setNotifier(std::unique_ptr<OrderNotifier> notifier)
{
    m_notifier = std::move(notifier);
    if (m_notifier)
        connect(m_notifier.get(), &OrderNotifier::activated, this, &PendingOrders::requestOrder);
}

void PendingOrders::requestOrder(const QString &orderId)
{
    if (orderId.isEmpty())
        return;
    m_requestedOrder = orderId;
    emit orderRequested(orderId);
}

void PendingOrders::onChange(const PostgresChange &change)
{
    if (change.type != QLatin1String("INSERT") || OrderRecord(change.record).status() != OrderStatus::pending)
        return;
    if (!notificationsEnabled() || !m_notifier || (m_windowActive && m_windowActive()))
        return;
    if (!m_notifier->available())
        return;
    const OrderRecord order(change.record);
    m_notifier->notify(order.id(), QStringLiteral("Nuevo pedido"), bodyOf(change.record));
}

QString PendingOrders::bodyOf(const QJsonObject &row)
{
    const OrderRecord order(row);
    return QStringLiteral("%1 · %2 · %3")
        .arg(order.shortNumber(), order.cardCustomerName(), order.totalText());
}
