#pragma once

#include "common/live_table.h"
#include "common/order_record.h"
#include "common/result.h"
#include "common/section_state.h"
#include "common/user_account.h"
#include "orders/order_detail_dialog.h"
#include "orders/orders_export.h"
#include "orders/orders_list_model.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>

class AdminFunctions;
struct AdminFunctionCall;
struct AdminFunctionRules;
class SupabaseClient;

// The state of the orders section ("Pedidos"): the newest orders, the deliveries that mark them
// assigned, the messengers an order can go to, the status filter, and every backend call of the
// section: loads, status changes and assignments.
//
// Each of the two tables is a LiveTable: the list shown always answers the newest request,
// whatever order replies arrive in, and replies and events that arrive after the section closed
// are dropped. The other calls take this object as their context. The one exception is the
// status write that follows a successful assignment to a messenger: the assignment already happened, so the
// order is moved to "processing" even when the section has gone in the meantime, silently.
class OrdersDashboardScreenState : public SectionState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(OrdersListModel *orders READ orders CONSTANT)
    // The exact status value listed, or empty for all of them.
    Q_PROPERTY(QString statusFilter READ statusFilter NOTIFY statusFilterChanged)
    // The drop-down's items, in order: "Todos", then one per status.
    Q_PROPERTY(QStringList filterLabels READ filterLabels CONSTANT)
    // What the drop-down shows: the chosen status's label, or the hint while all are listed.
    Q_PROPERTY(QString filterText READ filterText NOTIFY statusFilterChanged)
    Q_PROPERTY(bool filterHintShown READ filterHintShown NOTIFY statusFilterChanged)
    Q_PROPERTY(OrderDetailDialogState *orderDetail READ orderDetail NOTIFY orderDetailChanged)
    // The search field's text; the list follows it a moment after the last key.
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY searchTextChanged)
    // The CSV export of the orders that match the filter or search, with its progress.
    Q_PROPERTY(OrdersExport *ordersExport READ ordersExport CONSTANT)

public:
    static constexpr int orderLimit = 50;
    static constexpr int deliveryLimit = 50;
    // Quiet time after the last key before a search is read.
    static constexpr int searchDelayMs = 300;
    static inline const QString ordersChannel = QStringLiteral("public:orders_velora");
    static inline const QString deliveriesChannel = QStringLiteral("public:delivery_orders");

    explicit OrdersDashboardScreenState(QObject *parent = nullptr);

    OrdersListModel *orders() { return &m_orders; }
    bool loading() const override { return m_ordersTable.loading(); }
    QString statusFilter() const { return m_statusFilter; }
    static QStringList filterLabels();
    QString filterText() const;
    bool filterHintShown() const { return m_statusFilter.isEmpty(); }
    const QList<UserAccount> &messengers() const { return m_messengers; }
    OrderDetailDialogState *orderDetail() const { return m_orderDetail; }
    const LiveTable &ordersLiveTable() const { return m_ordersTable; }
    const LiveTable &deliveriesLiveTable() const { return m_deliveriesTable; }

    // Opening: loads the orders, the deliveries and the messengers, then opens both change feeds.
    void open() override;

    // A search lists every order that matches (OrderSearch), newest first, through the row cap;
    // without one, the newest 50. The status filter applies to both.
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    QString emptyText() const;
    void setSearchDelay(int ms) { m_searchDelay.setInterval(ms); }

    // The drop-down: index 0 ("Todos") lists every status, 1 to 4 one status each.
    Q_INVOKABLE void chooseFilter(int index);
    // The refresh button: orders and deliveries (the messengers are loaded on opening only).
    void refresh() override;
    // Opens the detail dialog of the order in that row, with the messengers of this moment.
    Q_INVOKABLE void showOrderDetail(int row);
    void showOrderDetail(const OrderRecord &order);
    // Reads the order whose detail the shell asked for (a click on its notification), if any,
    // and opens its dialog: the order need not be among those listed.
    void openRequestedOrder();
    Q_INVOKABLE void updateOrderStatus(const QString &orderId, const QString &newStatus);

    OrdersExport *ordersExport() { return m_export; }
    // Writes every order that matches the filter or search (through the row cap, not only the
    // newest 50) as CSV where the user chose.
    Q_INVOKABLE void exportOrders(const QUrl &file);
    // Where the save dialog offers to put it: "pedidos_2027-01-03.csv" in the documents folder.
    Q_INVOKABLE static QUrl suggestedExportFile();
    // The read of the orders that match the filter or search, newest first: the newest 50 of
    // them for the list, or all of them.
    PostgrestQuery ordersQuery(bool listed) const;

    void loadOrders() { m_ordersTable.load(); }
    void loadDeliveries() { m_deliveriesTable.load(); }
    void fetchMessengers();
    void subscribeToOrders();
    void assignToSpecificMessenger(const OrderRecord &order, const QString &messengerId);
    void assignToAll(const OrderRecord &order);

    // "/list_users" as the section asks it for the messengers, and how it judges the reply:
    // without a session, or on a status other than 200, it ends quietly and the dialog offers
    // "Enviar a Todos" only.
    static AdminFunctionCall messengersCall();
    static AdminFunctionRules messengersRules();

signals:
    void statusFilterChanged();
    void orderDetailChanged();
    // The view opens the dialog: the detail was asked for from outside the list.
    void detailRequested();
    void searchTextChanged();

private:
    SupabaseClient *client() const;
    AdminFunctions functions() const;
    void reportStatusUpdate(const QString &newStatus, const Result<void> &written);
    void reportAssignedToMessenger(const QString &messengerId);
    QString messengerName(const QString &messengerId) const;

    OrdersListModel m_orders;
    LiveTable m_ordersTable;
    LiveTable m_deliveriesTable;
    QList<UserAccount> m_messengers;
    QString m_statusFilter;
    QString m_searchText;
    QTimer m_searchDelay;
    bool m_opened = false;
    QPointer<OrderDetailDialogState> m_orderDetail;
    OrdersExport *m_export;
};
