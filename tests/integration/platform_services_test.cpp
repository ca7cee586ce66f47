// The platform services' registration at start-up, on a session bus of the test's own: the
// desktop notifications register when a notification service answers on the bus, whatever the
// desktop's tray; when none answers, the log line says that.

#include "app/platform_services.h"
#include "support/log_capture.h"
#include "support/private_session_bus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTest>

namespace {

const QString notificationService = QStringLiteral("org.freedesktop.Notifications");

} // namespace

class PlatformServicesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void notificationsRegisterWhenAServiceAnswers_data();
    void notificationsRegisterWhenAServiceAnswers();

private:
    PrivateSessionBus m_bus;
};

void PlatformServicesTest::initTestCase()
{
    QVERIFY2(m_bus.install(), "dbus-daemon did not start");
}

void PlatformServicesTest::cleanupTestCase()
{
    QDBusConnection::disconnectFromBus(QStringLiteral("notification service"));
}

void PlatformServicesTest::notificationsRegisterWhenAServiceAnswers_data()
{
    QTest::addColumn<bool>("serviceOnBus");
    QTest::addColumn<QStringList>("log");

    QTest::newRow("a notification service on the bus") << true << QStringList{};
    QTest::newRow("none") << false
                          << QStringList{"Failed to register plugin desktop_notifications: no notification "
                                         "service on the session bus"};
}

void PlatformServicesTest::notificationsRegisterWhenAServiceAnswers()
{
    QFETCH(bool, serviceOnBus);
    QFETCH(QStringList, log);

    // The service on a connection of its own, as a notification daemon would hold it.
    QDBusConnection service = QDBusConnection::connectToBus(QString::fromUtf8(m_bus.address()),
                                                            QStringLiteral("notification service"));
    QVERIFY(service.isConnected());
    if (serviceOnBus)
        QVERIFY(service.registerService(notificationService));
    else
        service.unregisterService(notificationService);

    std::vector<PlatformServices::Registration> notifications;
    for (const PlatformServices::Registration &registration : PlatformServices::standard()) {
        if (registration.name == QLatin1String("desktop_notifications"))
            notifications.push_back(registration);
    }
    QCOMPARE(notifications.size(), size_t(1));

    LogCapture capture;
    QCOMPARE(PlatformServices::registerAll(notifications), serviceOnBus ? 1 : 0);
    QCOMPARE(capture.lines(), log);
}

QTEST_MAIN(PlatformServicesTest)
#include "platform_services_test.moc"
