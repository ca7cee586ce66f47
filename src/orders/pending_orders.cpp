/*
 * Keeps a live count of pending orders and raises a notification when a new one is inserted.
 * start() creates a LiveTable whose loaded rows set the count, while its change events go to
 * onChange(), which decides whether to notify. An activated notification comes back through
 * requestOrder(), which stores the id and signals it. The notifier, the window check and the
 * function that keeps the user's choice are all supplied from outside.
 */
#include "orders/pending_orders.h"

#include "common/log_categories.h"
#include "common/order_record.h"
#include "common/order_status.h"

#include <QDebug>
#include <QGuiApplication>

namespace {

const QString ordersTable = QStringLiteral("orders_velora");

} // namespace

PendingOrders::PendingOrders(SectionContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_windowActive([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; })
{
}

PendingOrders::~PendingOrders() = default;

void PendingOrders::start()
{
    if (m_table)
        return;
    m_table = std::make_unique<LiveTable>(ordersTable, m_context, this);
    // The ids are enough to count; every pending order, through the row cap.
    m_table->setQuery([] {
        return PostgrestQuery(ordersTable)
            .select({QStringLiteral("id")})
            .eq(QStringLiteral("status"), OrderStatus::pending);
    });
    // The count comes from the loaded rows alone; onChange() never adjusts it.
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

// Dropping the table ends the following and lets start() work again. The notifier, the
// notification choice and a requested order are kept.
void PendingOrders::stop()
{
    m_table.reset();
    if (m_count != 0) {
        m_count = 0;
        emit countChanged();
    }
}

void PendingOrders::setNotificationsEnabled(bool on)
{
    if (m_notificationsEnabled == on)
        return;
    m_notificationsEnabled = on;
    // The new value is already in force here, so a failure to keep it does not undo it.
    if (m_keepChoice) {
        const Result<void> kept = m_keepChoice(on);
        if (!kept.ok())
            qCInfo(lcOrders).noquote()
                << "The notification choice holds until the console closes:" << kept.error();
    }
    emit notificationsEnabledChanged();
}

// Sets the member directly instead of calling the setter, so a choice that was just read is not
// written straight back.
void PendingOrders::keepChoiceIn(bool enabled, std::function<Result<void>(bool)> keep)
{
    const bool changed = enabled != m_notificationsEnabled;
    m_notificationsEnabled = enabled;
    m_keepChoice = std::move(keep);
    if (changed)
        emit notificationsEnabledChanged();
}

// Replacing the notifier destroys the previous one and its connection with it. A null notifier
// means onChange() shows nothing.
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
    // Stored before the signal so that a slot can already call takeRequestedOrder(). A later
    // request replaces one not yet taken.
    m_requestedOrder = orderId;
    emit orderRequested(orderId);
}

void PendingOrders::onChange(const PostgresChange &change)
{
    // An existing order that goes back to pending arrives as another change type and raises no
    // notification.
    if (change.type != QLatin1String("INSERT") || OrderRecord(change.record).status() != OrderStatus::pending)
        return;
    // Without a window check set, the window counts as not active.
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
