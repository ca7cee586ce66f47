#include "app/snack_queue.h"
#include "common/palette.h"
#include "ui/shell_ui_fixture.h"

#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VeloraPlugin)

// The login screen in a real window against velora-server, and the splash screen's decision.
class ShellLoginTest : public QObject {
    Q_OBJECT

    ShellUiFixture m_ui;
    QQuickItem *m_login = nullptr;

    QQuickItem *field(const char *name) const { return m_ui.find(name); }
    QString errorOf(const char *name) const { return field(name)->property("errorText").toString(); }

    void type(const char *name, const QString &text) { field(name)->setProperty("text", text); }

    void press() { m_ui.click(m_ui.find("loginButton")); }

private slots:
    void initTestCase() { QVERIFY(m_ui.startServer()); }

    void init()
    {
        m_ui.openApp();
        m_login = m_ui.show("LoginScreen.qml");
        QVERIFY(m_login);
    }

    void cleanup() { m_ui.closeApp(); }

    void messagesAppearUnderTheirFields_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("emailError");
        QTest::addColumn<QString>("passwordError");
        QTest::newRow("both empty") << ""
                                    << ""
                                    << "Por favor ingresa tu correo"
                                    << "Por favor ingresa tu contraseña";
        QTest::newRow("bad e-mail, short password") << "ana.velora.test"
                                                    << "12345"
                                                    << "Ingresa un correo válido"
                                                    << "La contraseña debe tener al menos 6 caracteres";
        QTest::newRow("a space is no e-mail") << " "
                                              << "123456"
                                              << "Ingresa un correo válido"
                                              << "";
    }

    void messagesAppearUnderTheirFields()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, emailError);
        QFETCH(QString, passwordError);
        QSignalSpy signedIn(m_login, SIGNAL(signedIn()));
        type("emailField", email);
        type("passwordField", password);
        press();
        QTRY_COMPARE(errorOf("emailField"), emailError);
        QCOMPARE(errorOf("passwordField"), passwordError);
        // Nothing was sent: no busy button, nobody signed in.
        QVERIFY(m_ui.find("loginButton")->isEnabled());
        QVERIFY(m_ui.barrier());
        QCOMPARE(signedIn.count(), 0);
        QVERIFY(!m_ui.client()->currentUser());
    }

    void enterDoesNotSubmit()
    {
        QSignalSpy signedIn(m_login, SIGNAL(signedIn()));
        type("emailField", ShellUiFixture::email);
        type("passwordField", ShellUiFixture::password);
        field("passwordField")->findChild<QQuickItem *>("input")->forceActiveFocus();
        QTest::keyClick(m_ui.view(), Qt::Key_Return);
        QTest::keyClick(m_ui.view(), Qt::Key_Enter);
        QTest::qWait(800);
        QCOMPARE(signedIn.count(), 0);
        QVERIFY(!m_ui.client()->currentUser());
        QCOMPARE(errorOf("emailField"), QString());
    }

    void failedSignInShowsTheBackendsDescriptionInRed()
    {
        type("emailField", ShellUiFixture::email);
        type("passwordField", "otra-clave");
        press();
        // Busy while the call runs: disabled, with the spinner instead of the label.
        QVERIFY(!m_ui.find("loginButton")->isEnabled());
        QVERIFY(m_ui.find("loginSpinner")->isVisible());

        SnackQueue *snacks = MyApp::instance()->snacks();
        QTRY_VERIFY_WITH_TIMEOUT(snacks->showing(), 10000);
        QCOMPARE(snacks->text(), QStringLiteral("Error: Invalid login credentials"));
        QCOMPARE(snacks->background(), QColor::fromRgba(palette::red));
        QCOMPARE(snacks->durationMs(), 4000);
        QTRY_VERIFY(m_ui.find("loginButton")->isEnabled());
        QVERIFY(!m_ui.find("loginSpinner")->isVisible());
        // The fields keep what was typed.
        QCOMPARE(field("emailField")->property("text").toString(), ShellUiFixture::email);
        QCOMPARE(field("passwordField")->property("text").toString(), QStringLiteral("otra-clave"));
    }

    void signInTrimsTheEmail()
    {
        QSignalSpy signedIn(m_login, SIGNAL(signedIn()));
        type("emailField", "  " + ShellUiFixture::email + "  ");
        type("passwordField", ShellUiFixture::password);
        press();
        QTRY_COMPARE_WITH_TIMEOUT(signedIn.count(), 1, 10000);
        QCOMPARE(m_ui.client()->currentUser()->email, ShellUiFixture::email);
    }

    void eyeButtonShowsAndHidesThePassword()
    {
        auto *input = field("passwordField")->findChild<QQuickItem *>("input");
        auto *eye = field("passwordField")->findChild<QQuickItem *>("trailingButton");
        QCOMPARE(input->property("echoMode").toInt(), 2); // TextInput.Password
        const QString hiddenGlyph = eye->property("text").toString();
        m_ui.click(eye);
        QTRY_COMPARE(input->property("echoMode").toInt(), 0); // TextInput.Normal
        QVERIFY(eye->property("text").toString() != hiddenGlyph);
        m_ui.click(eye);
        QTRY_COMPARE(input->property("echoMode").toInt(), 2);
    }

    // The whole window: splash for 4 s, then home or login, never both.
    void splashDecides_data()
    {
        QTest::addColumn<bool>("restored");
        QTest::addColumn<QString>("next");
        QTest::newRow("saved session") << true << "homeScreen";
        QTest::newRow("nobody signed in") << false << "loginScreen";
    }

    void splashDecides()
    {
        QFETCH(bool, restored);
        QFETCH(QString, next);
        if (restored) {
            QVERIFY(m_ui.signIn());
            const QByteArray saved = m_ui.savedSession();
            m_ui.closeApp();
            m_ui.openApp(saved); // as at start-up: restored without network
            QVERIFY(m_ui.client()->currentUser());
        }

        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QElapsedTimer clock;
        clock.start(); // the pause starts while the window loads
        engine.load(ConsoleStartup::mainQml());
        QVERIFY(!engine.rootObjects().isEmpty());
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        auto *stack = window->findChild<QObject *>("screens");
        QVERIFY(stack);
        // Every screen the stack shows, in order.
        QStringList shown;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *item = stack->property("currentItem").value<QObject *>();
            if (item && (shown.isEmpty() || shown.last() != item->objectName()))
                shown << item->objectName();
        });
        poll.start(20);

        QTRY_VERIFY_WITH_TIMEOUT(shown.size() == 2, 8000);
        QVERIFY(clock.elapsed() >= 4000);
        QCOMPARE(shown, (QStringList{"splashScreen", next}));
        QCOMPARE(stack->property("depth").toInt(), 1); // replaced: no way back
        // Whatever the screen shown asked of the server is answered, and it stays.
        QVERIFY(m_ui.barrier());
        QCOMPARE(stack->property("currentItem").value<QObject *>()->objectName(), next);
        QCOMPARE(shown.size(), 2);
    }
};

QTEST_MAIN(ShellLoginTest)
#include "shell_login_test.moc"
