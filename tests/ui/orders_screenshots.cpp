// Screenshots of the orders section inside the home shell, at 1280 and 700 wide: the list, a
// pending order's dialog with messengers, the two messages after an assignment, a processing
// order's dialog, the assigned order's history (against velora-server with the demo market);
// then, against a market with one pending order and no messengers, that order's dialog and the
// empty view. Run under a real X server (scripts/orders_screenshots does, with Xvfb).
// Usage: orders_screenshots OUTPUT_DIR

#include "app/home_screen_state.h"
#include "app/my_app.h"
#include "auth/account_store.h"
#include "orders/orders_dashboard_screen.h"
#include "storage/table_store.h"
#include "support/request_barrier.h"
#include "ui/section_screenshots.h"

#include <QDir>
#include <QJsonArray>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <optional>

Q_IMPORT_QML_PLUGIN(VeloraPlugin)

namespace {

using screenshots::demoEmail;
using screenshots::demoPassword;

// One signed-in console against one server, showing the orders section in the home shell.
class Console : public screenshots::SectionShell<OrdersDashboardScreenState> {
public:
    explicit Console(const TestServer &server)
        : m_server(server)
    {
    }
    ~Console() { close(); } // the window goes before the console it shows

    bool open(const QDir &out)
    {
        return m_console.start(m_server.baseUrl(), m_server.anonKey(), demoEmail, demoPassword) &&
               SectionShell::open(out, HomeScreenState::ordersIndex(), QStringLiteral("ordersState")) &&
               settled();
    }

    bool chooseFilter(int index)
    {
        state()->chooseFilter(index);
        return settled();
    }

    // The detail dialog of the order in that row, as a click on its card opens it.
    bool openDialog(int row)
    {
        state()->showOrderDetail(row);
        QMetaObject::invokeMethod(dialog(), "open");
        return QTest::qWaitFor([&] { return dialog()->property("opened").toBool(); }, 3000);
    }

    bool closeDialog()
    {
        QMetaObject::invokeMethod(dialog(), "close");
        return QTest::qWaitFor([&] { return !dialog()->property("visible").toBool(); }, 3000);
    }

    // Until the server has answered everything the console asked of it so far.
    bool barrier()
    {
        return requestBarrier(m_console.root()->client()->network(),
                              QUrl(m_server.baseUrl() + QStringLiteral("/__barrier")));
    }

private:
    QObject *dialog() const { return shots->find(QStringLiteral("orderDetailDialog")); }

    const TestServer &m_server;
    SignedInConsole m_console;
};

bool demoMarket(const QDir &out)
{
    TestServer server;
    if (!screenshots::startDemoServer(server))
        return false;
    Console console(server);
    if (!console.open(out))
        return false;
    if (!QTest::qWaitFor([&] { return !console.state()->messengers().isEmpty(); }, 20000))
        return false;

    bool ok = console.shots->saveBoth(QStringLiteral("orders_list"));

    ok &= console.chooseFilter(1); // Pendientes
    ok &= console.openDialog(0);
    ok &= console.shots->saveBoth(QStringLiteral("orders_dialog_pending"));

    // Assign the order to the first messenger: two messages follow each other.
    const OrderRecord assigned = console.state()->orderDetail()->order();
    console.state()->orderDetail()->chooseMessenger(0);
    ok &= console.shots->save(QStringLiteral("orders_dialog_pending_chosen_1280.png"));
    console.state()->orderDetail()->assignToChosenMessenger();
    ok &= console.shots->waitForSnack(QStringLiteral("Estado actualizado a: "));
    ok &= console.shots->save(QStringLiteral("orders_snack_status_1280.png"));
    ok &= console.shots->waitForSnack(QStringLiteral("✅ Pedido asignado a "));
    ok &= console.settled();
    ok &= console.shots->saveBoth(QStringLiteral("orders_snack_assigned"));

    ok &= console.chooseFilter(2); // En Proceso
    ok &= console.openDialog(0);
    ok &= console.shots->saveBoth(QStringLiteral("orders_dialog_processing"));
    ok &= console.closeDialog();

    // The assigned order's history: its assignment and its move to "processing", newest first.
    int row = -1;
    for (int i = 0; i < console.state()->orders()->count(); ++i) {
        if (console.state()->orders()->orderAt(i).id() == assigned.id())
            row = i;
    }
    ok &= row >= 0 && console.openDialog(row);
    ok &= QTest::qWaitFor([&] { return console.state()->orderDetail()->history()->lines()->count() >= 2; },
                          10000);
    ok &= console.settled();
    ok &= console.shots->saveBoth(QStringLiteral("orders_dialog_history"));
    ok &= console.closeDialog();
    return ok;
}

bool emptyMarket(const QDir &out)
{
    TestServer server;
    if (!server.start())
        return false;
    vserver::AccountStore accounts(*server.server().context().db);
    vserver::NewAccount admin;
    admin.email = demoEmail;
    admin.password = demoPassword;
    admin.userMetadata = QJsonObject{{"name", "Admin"}};
    admin.appMetadata = QJsonObject{{"role", "admin"}};
    vserver::Account created;
    if (!accounts.create(admin, &created).ok())
        return false;
    const QJsonObject order{
        {"id", "3c9a1f20-7b1e-4d55-9a0e-5b2f7c1d8e11"},
        {"status", "pending"},
        {"user_name", "Lucía Fernández"},
        {"user_phone", "+57 310 555 0199"},
        {"delivery_address", "Carrera 15 # 93-47, Bogotá"},
        {"items",
         QJsonArray{QJsonObject{{"name", "Arepa de queso"}, {"price", 2.5}, {"quantity", 3}},
                    QJsonObject{{"name", "Café de Colombia 500 g"}, {"price", 12}, {"quantity", 1}}}},
        {"total", 19.5},
        {"created_at", "2024-03-05T16:30:00+02:00"}};
    if (!vserver::TableStore(server.server().context()).insert(QStringLiteral("orders_velora"), {order}).ok())
        return false;

    Console console(server);
    if (!console.open(out))
        return false;
    // The messenger load ends with an empty list.
    bool ok = console.barrier();
    ok &= console.openDialog(0);
    ok &= console.shots->saveBoth(QStringLiteral("orders_dialog_no_messengers"));
    ok &= console.closeDialog();

    ok &= console.chooseFilter(4); // Cancelados: none
    ok &= console.shots->saveBoth(QStringLiteral("orders_empty"));
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    return screenshots::run(argc, argv, [](const QDir &out) {
        bool ok = demoMarket(out);
        ok &= emptyMarket(out);
        return ok;
    });
}
