/*
 * Drives the orders section: it lists and searches orders, opens their details, changes their
 * status, assigns them to messengers and exports them. The filter and the search text feed one
 * query builder, which serves both the list and the export. Opening the section starts the loads,
 * the change feeds and the watch for an order requested from outside. Status writes and
 * assignments report through the context's messages and, when they succeed, load the orders again.
 */
#include "orders/orders_dashboard_screen.h"

#include "backend/postgrest_client.h"
#include "backend/postgrest_query.h"
#include "backend/supabase_client.h"
#include "common/admin_functions.h"
#include "common/delivery_record.h"
#include "common/export_file.h"
#include "common/formats.h"
#include "common/log_categories.h"
#include "common/order_status.h"
#include "common/section_context.h"
#include "common/snack_queue.h"
#include "orders/assign_order_request.h"
#include "orders/order_search.h"
#include "orders/pending_orders.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

const QString ordersTable = QStringLiteral("orders_velora");
const QString deliveriesTable = QStringLiteral("delivery_orders");

// "status" and the local time of the change in "updated_at", on the order's row.
void writeStatus(SupabaseClient &backend, const QString &orderId, const QString &newStatus, QObject *context,
                 std::function<void(const Result<void> &)> done)
{
    // Changes made in the dialog and the one that follows an assignment both pass through here, so
    // both stamp the time along with the status.
    const QJsonObject changes{{QStringLiteral("status"), newStatus},
                              {QStringLiteral("updated_at"), formats::localIsoNow()}};
    PostgrestClient(backend).update(ordersTable, orderId, changes, context, std::move(done));
}

} // namespace

// Only wires the tables, the timer and the export together; the first reads wait for open().
OrdersDashboardScreenState::OrdersDashboardScreenState(QObject *parent)
    : SectionState(Refresh::Offered, parent)
    , m_orders(this)
    , m_ordersTable(ordersTable, *this)
    , m_deliveriesTable(deliveriesTable, *this)
    , m_export(new OrdersExport(*this))
{
    // The query is built by a call and not stored, so it takes the filter and search text held at
    // that time. Changing either needs no more than a new load.
    m_ordersTable.setQuery([this] { return ordersQuery(true); });
    // Each start() begins the wait again: with the default 300 ms, keys at 0, 200 and 400 ms lead
    // to a single load at 700 ms.
    m_searchDelay.setSingleShot(true);
    m_searchDelay.setInterval(searchDelayMs);
    connect(&m_searchDelay, &QTimer::timeout, this, &OrdersDashboardScreenState::loadOrders);
    m_ordersTable.onRows([this](const JsonRows &rows) { m_orders.setRows(rows); });
    connect(&m_ordersTable, &LiveTable::loadingChanged, this, &OrdersDashboardScreenState::loadingChanged);

    m_deliveriesTable.setQuery([] {
        return PostgrestQuery(deliveriesTable).order(QStringLiteral("created_at")).limit(deliveryLimit);
    });
    m_deliveriesTable.onRows([this](const JsonRows &rows) {
        QList<DeliveryRecord> deliveries;
        deliveries.reserve(rows.size());
        for (const QJsonObject &row : rows)
            deliveries.append(DeliveryRecord(row));
        m_orders.setDeliveries(deliveries);
    });
    // The deliveries only mark orders as assigned: a failed load is not worth a message.
    m_deliveriesTable.onFailure([](const QString &error) {
        qCInfo(lcOrders).noquote() << QStringLiteral("Error loading deliveries: ") + error;
    });
}

PostgrestQuery OrdersDashboardScreenState::ordersQuery(bool listed) const
{
    PostgrestQuery query(ordersTable);
    if (!m_statusFilter.isEmpty())
        query.eq(QStringLiteral("status"), m_statusFilter);
    query.order(QStringLiteral("created_at"));
    const auto search = OrderSearch::conditions(m_searchText);
    // `listed` matters only without a search. With blank text the list gets limit 50 and the
    // export no limit; with "ana" both get the same query, without that limit. The status filter
    // set above applies as well, so an order must have that status and meet at least one search
    // condition.
    if (search.isEmpty())
        return listed ? query.limit(orderLimit) : query;
    return query.anyOf(search);
}

void OrdersDashboardScreenState::exportOrders(const QUrl &file)
{
    // Uses the text as it stands now, even if the search delay has not yet run out and the list
    // still shows the earlier result.
    m_export->start(ordersQuery(false), export_file::localPath(file));
}

QUrl OrdersDashboardScreenState::suggestedExportFile()
{
    return export_file::suggestedFile(
        QStringLiteral("pedidos_%1.csv").arg(QDate::currentDate().toString(Qt::ISODate)));
}

SupabaseClient *OrdersDashboardScreenState::client() const
{
    return context() ? context()->client() : nullptr;
}

QStringList OrdersDashboardScreenState::filterLabels()
{
    QStringList labels{QStringLiteral("Todos")};
    for (const QString &status : OrderStatus::values())
        labels.append(OrderStatus::filterLabel(status));
    return labels;
}

QString OrdersDashboardScreenState::filterText() const
{
    return m_statusFilter.isEmpty() ? QStringLiteral("Filtrar por estado")
                                    : OrderStatus::filterLabel(m_statusFilter);
}

void OrdersDashboardScreenState::open()
{
    // A second call does nothing. Without this, the signal below would be connected again and one
    // request would be handled twice.
    if (m_opened)
        return;
    m_opened = true;
    loadOrders();
    loadDeliveries();
    fetchMessengers();
    subscribeToOrders();
    if (context()) {
        connect(context()->shared<PendingOrders>(), &PendingOrders::orderRequested, this,
                &OrdersDashboardScreenState::openRequestedOrder);
        // Picks up a request made before the section was open, when nothing was connected to the
        // signal yet.
        openRequestedOrder();
    }
}

void OrdersDashboardScreenState::openRequestedOrder()
{
    SupabaseClient *backend = client();
    PendingOrders *pending = context()->shared<PendingOrders>();
    if (!backend || !pending->hasRequestedOrder())
        return;
    const QString orderId = pending->takeRequestedOrder();
    PostgrestClient(*backend).select(
        PostgrestQuery(ordersTable).eq(QStringLiteral("id"), orderId).limit(1), this,
        [this](const Result<JsonRows> &rows) {
            if (!rows.ok()) {
                context()->messages().show(LiveTable::failureMessage(rows.error()));
                return;
            }
            // A read that succeeds with no rows means that no order has this id, which gets its
            // own message, apart from a failed read.
            if (rows.value().isEmpty()) {
                context()->messages().show(SnackMessage::Error, QStringLiteral("El pedido ya no existe"));
                return;
            }
            // The dialog state is set before the signal, so the view finds it in orderDetail when
            // it opens the dialog.
            showOrderDetail(OrderRecord(rows.value().constFirst()));
            emit detailRequested();
        });
}

void OrdersDashboardScreenState::chooseFilter(int index)
{
    const QStringList statuses = OrderStatus::values();
    if (index < 0 || index > statuses.size())
        return;
    const QString filter = index == 0 ? QString() : statuses.at(index - 1);
    if (filter != m_statusFilter) {
        m_statusFilter = filter;
        emit statusFilterChanged();
    }
    // Outside the comparison, so choosing the current filter again still reads the orders afresh.
    loadOrders();
}

void OrdersDashboardScreenState::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    // Blanks at the ends do not change the search: going from "ana" to "ana " updates the field's
    // text but starts no new wait. A wait already running goes on.
    const bool sameSearch = text.trimmed() == m_searchText.trimmed();
    m_searchText = text;
    emit searchTextChanged();
    if (!sameSearch)
        m_searchDelay.start();
}

QString OrdersDashboardScreenState::emptyText() const
{
    // Looks at the search text only; a status filter that matches nothing still gives "No hay
    // pedidos".
    return m_searchText.trimmed().isEmpty() ? QStringLiteral("No hay pedidos")
                                            : QStringLiteral("Ningún pedido coincide con la búsqueda");
}

void OrdersDashboardScreenState::refresh()
{
    loadOrders();
    loadDeliveries();
}

AdminFunctions OrdersDashboardScreenState::functions() const
{
    // Dereferences both the client and the context, so callers need a section that has them.
    return AdminFunctions(*client(), context()->functionsBaseUrl());
}

AdminFunctionCall OrdersDashboardScreenState::messengersCall()
{
    AdminFunctionCall call = AdminFunctions::listUsersCall();
    call.decode = AdminFunctionCall::Decode::OnSuccess;
    return call;
}

AdminFunctionRules OrdersDashboardScreenState::messengersRules()
{
    AdminFunctionRules rules;
    rules.withoutSession = AdminFunctionRules::WithoutSession::Quiet;
    rules.failureMessage = AdminFunctionRules::FailureMessage::Ignore;
    return rules;
}

void OrdersDashboardScreenState::fetchMessengers()
{
    functions().listUsers(messengersCall(), messengersRules(), this, [this](const UserListOutcome &outcome) {
        // A quiet ending leaves the messenger list as it was, which is empty if none has been
        // loaded.
        if (outcome.quiet())
            return;
        QJsonArray users;
        for (const QJsonObject &user : outcome.users)
            users.append(user);
        // messengersFromReply() takes an object with a "users" array, so the decoded users are
        // wrapped in that shape again. A failed outcome becomes the same Result type, and the one
        // check below covers both a failed call and a reply that could not be read.
        const auto messengers =
            outcome.ok() ? UserAccount::messengersFromReply(QJsonObject{{QStringLiteral("users"), users}})
                         : Result<QList<UserAccount>>::failure(outcome.error);
        if (!messengers.ok()) {
            qCInfo(lcOrders).noquote() << QStringLiteral("Error fetching messengers: ") + messengers.error();
            return;
        }
        // Dialogs get this list when they are created; one opened before the reply arrives starts
        // with no messengers.
        m_messengers = messengers.value();
    });
}

void OrdersDashboardScreenState::subscribeToOrders()
{
    m_ordersTable.followChanges(ordersChannel);
    m_deliveriesTable.followChanges(deliveriesChannel);
}

void OrdersDashboardScreenState::updateOrderStatus(const QString &orderId, const QString &newStatus)
{
    writeStatus(*client(), orderId, newStatus, this,
                [this, newStatus](const Result<void> &written) { reportStatusUpdate(newStatus, written); });
}

void OrdersDashboardScreenState::reportStatusUpdate(const QString &newStatus, const Result<void> &written)
{
    // After a failed write the list is not read again, since nothing was reported as changed.
    if (!written.ok()) {
        context()->messages().show(SnackMessage::Error, QStringLiteral("Error: ") + written.error());
        return;
    }
    context()->messages().show(SnackMessage::Success, QStringLiteral("Estado actualizado a: ") + newStatus);
    loadOrders();
}

void OrdersDashboardScreenState::showOrderDetail(int row)
{
    if (row < 0 || row >= m_orders.count())
        return;
    showOrderDetail(m_orders.orderAt(row));
}

void OrdersDashboardScreenState::showOrderDetail(const OrderRecord &order)
{
    OrderDetailActions actions;
    // The actions hold their own copy of the order, because a reload can replace the list's rows
    // while the dialog is open.
    actions.changeStatus = [this, order](const QString &newStatus) {
        updateOrderStatus(order.id(), newStatus);
    };
    actions.assignToAll = [this, order] { assignToAll(order); };
    actions.assignToMessenger = [this, order](const QString &messengerId) {
        assignToSpecificMessenger(order, messengerId);
    };
    // One dialog at a time; the previous state goes once the new one is in place.
    OrderDetailDialogState *previous = m_orderDetail;
    m_orderDetail = new OrderDetailDialogState(order, m_messengers, std::move(actions), context(), this);
    emit orderDetailChanged();
    // Comes after the signal, so bindings have moved to the new state before the old one is
    // destroyed. deleteLater() also lets code still running in the old state finish, such as an
    // action that led here.
    if (previous)
        previous->deleteLater();
}

QString OrdersDashboardScreenState::messengerName(const QString &messengerId) const
{
    // An unknown id and a messenger whose name is missing or not a string both end as "Mensajero",
    // so the message always has something to call them.
    for (const UserAccount &messenger : m_messengers) {
        if (messenger.id() != messengerId)
            continue;
        const QJsonValue name =
            messenger.json().value(QLatin1String("user_metadata")).toObject().value(QLatin1String("name"));
        return name.isString() ? name.toString() : QStringLiteral("Mensajero");
    }
    return QStringLiteral("Mensajero");
}

void OrdersDashboardScreenState::assignToSpecificMessenger(const OrderRecord &order,
                                                           const QString &messengerId)
{
    // The section's context outlives the section: once the backend has assigned the order, it
    // moves to "processing" even if the section closed meanwhile. What the user sees needs the
    // section, hence the guard.
    QPointer<OrdersDashboardScreenState> screen(this);
    // Used as the context of both calls in place of `this`; with `this`, closing the section would
    // drop the reply and the status would never be written.
    QObject *lifetime = context();
    SupabaseClient *backend = client();
    const QString orderId = order.id();
    functions().runForResult(AssignOrderRequest::forOrder(order, messengerId).call(), {}, lifetime,
                             [screen, lifetime, backend, orderId, messengerId](const Result<void> &assigned) {
                                 // The status is written only after the backend has accepted the
                                 // assignment, so a refused one leaves the order's status alone.
                                 if (!assigned.ok()) {
                                     if (screen)
                                         screen->context()->messages().show(SnackMessage::Error,
                                                                            QStringLiteral("❌ Error: ") +
                                                                                assigned.error());
                                     return;
                                 }
                                 // Works from the captured backend and id and not from the
                                 // section, which may be gone by now.
                                 writeStatus(*backend, orderId, OrderStatus::processing, lifetime,
                                             [screen, messengerId](const Result<void> &written) {
                                                 if (!screen)
                                                     return;
                                                 screen->reportStatusUpdate(OrderStatus::processing, written);
                                                 // Reported whatever the status write returned,
                                                 // because the assignment itself has already
                                                 // succeeded by this point.
                                                 screen->reportAssignedToMessenger(messengerId);
                                             });
                             });
}

void OrdersDashboardScreenState::reportAssignedToMessenger(const QString &messengerId)
{
    context()->messages().show(SnackMessage::Success,
                               QStringLiteral("✅ Pedido asignado a ") + messengerName(messengerId));
    loadOrders();
    // The deliveries are what mark an order as assigned, so reading the orders alone would not
    // show the new mark.
    loadDeliveries();
}

void OrdersDashboardScreenState::assignToAll(const OrderRecord &order)
{
    // No messenger id means an offer to everyone. No status write follows, so the section itself
    // can be the context: if it closes, only the message and the reload are lost.
    functions().runForResult(
        AssignOrderRequest::forOrder(order, std::nullopt).call(), {}, this,
        [this](const Result<void> &offered) {
            if (!offered.ok()) {
                context()->messages().show(SnackMessage::Error,
                                           QStringLiteral("❌ Error: ") + offered.error());
                return;
            }
            context()->messages().show(SnackMessage::Success,
                                       QStringLiteral("✅ Notificación enviada a todos los mensajeros"));
            loadOrders();
        });
}
