#include "app/console_startup.h"
#include "app/my_app.h"
#include "backend/supabase_client.h"
#include "dashboard/dashboard_service.h"
#include "ui/qml_window.h"
#include "ui/scripted_console.h"

#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <memory>

Q_IMPORT_QML_PLUGIN(VeloraPlugin)

// The home shell while the section shown is still reading, against a scripted backend that holds
// the section's read for longer than a test runs: what a well-behaved server is too quick to show.
class ShellLoadingTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedConsole> m_console;
    std::unique_ptr<QQuickView> m_view;
    // Requests to this path are answered only after the test; all others at once.
    QString m_held;

    int requestsTo(const QString &path) const
    {
        const QList<FakeServer::Request> &requests = m_console->fake().requests();
        return int(std::count_if(requests.begin(), requests.end(),
                                 [&](const FakeServer::Request &request) { return request.path == path; }));
    }

    QObject *sectionState(const QString &name) const
    {
        auto *section = m_view->rootObject()->findChild<QObject *>("sectionLoader");
        auto *item = section ? section->property("item").value<QObject *>() : nullptr;
        return item ? item->findChild<QObject *>(name) : nullptr;
    }

    // Until the server has seen every request the console sent before this.
    bool barrier() { return m_console->fake().barrier(m_console->app()->client()->network()); }

private slots:
    void initTestCase() { ConsoleStartup::prepareToolkit(); }

    void init()
    {
        m_held.clear();
        m_console = std::make_unique<ScriptedConsole>();
        QVERIFY(m_console->start([this](const FakeServer::Request &request) {
            return FakeServer::Reply{
                200, "[]", {{"Content-Type", "application/json"}}, request.path == m_held ? 600000 : 0};
        }));
    }

    void cleanup()
    {
        m_view.reset();
        m_console.reset();
    }

    // F5 and Ctrl+R run a section's refresh only once its read is over, as its refresh control
    // is disabled until then: a second read would only race the first. One request of the read
    // is held; the others are answered, so that the client has a connection left for more.
    void refreshKeysWaitForTheReadUnderWay_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("held");
        QTest::newRow("Dashboard") << 0 << "dashboardState"
                                   << "/rest/v1/customer_queries_velora";
        QTest::newRow("Pedidos") << 2 << "ordersState"
                                 << "/rest/v1/orders_velora";
        QTest::newRow("Mensajeros") << 3 << "deliveryTrackingState"
                                    << "/rest/v1/delivery_orders";
        QTest::newRow("MessengerStatus") << 5 << "messengerStatusState"
                                         << "/rest/v1/messenger_status_history";
        QTest::newRow("Usuarios") << 6 << "usersState"
                                  << "/functions/v1/list_users";
        QTest::newRow("Bot Manager") << 7 << "botControlState"
                                     << "/bot_velora/settings";
    }

    void refreshKeysWaitForTheReadUnderWay()
    {
        QFETCH(int, index);
        QFETCH(QString, state);
        QFETCH(QString, held);
        // The dashboard shows first. Another section is chosen once the dashboard's figures are
        // in, as the dashboard reads the orders too.
        if (index == 0)
            m_held = held;
        m_view = qmlwindow::showModuleFile(QStringLiteral("app/HomeScreen.qml"));
        QVERIFY(m_view);
        // Window shortcuts answer in the active window only.
        m_view->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        if (index != 0) {
            const DashboardService *dashboard = m_console->app()->sections()->shared<DashboardService>();
            QTRY_VERIFY(!dashboard->isLoading() && (dashboard->stats() || dashboard->error()));
            m_held = held;
            QTest::keyClick(m_view.get(), Qt::Key(Qt::Key_1 + index), Qt::ControlModifier);
        }
        QObject *section = nullptr;
        QTRY_VERIFY((section = sectionState(state)) && requestsTo(held) > 0);
        QVERIFY(barrier());
        const int sent = requestsTo(held);
        QVERIFY(section->property("loading").toBool());

        QTest::keyClick(m_view.get(), Qt::Key_F5);
        QTest::keyClick(m_view.get(), Qt::Key_R, Qt::ControlModifier);
        QVERIFY(barrier());
        QCOMPARE(requestsTo(held), sent);
        QVERIFY(section->property("loading").toBool());
    }
};

QTEST_MAIN(ShellLoadingTest)
#include "shell_loading_test.moc"
