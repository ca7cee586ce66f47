#include "common/palette.h"
#include "common/snack_queue.h"
#include "ui/accessibility_audit.h"
#include "ui/shell_ui_fixture.h"
#include "ui/window_driver.h"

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

    QAccessibleInterface *input(const char *name) const
    {
        return QAccessible::queryAccessibleInterface(field(name)->findChild<QQuickItem *>("input"));
    }

    // The console's own window as it starts: the splash, then what it decides.
    static QQuickWindow *loadMain(QQmlApplicationEngine &engine)
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        engine.load(ConsoleStartup::mainQml());
        return engine.rootObjects().isEmpty()
                   ? nullptr
                   : qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    }
    static QString currentScreen(QQuickWindow *window)
    {
        auto *item = window->findChild<QObject *>("screens")->property("currentItem").value<QObject *>();
        return item ? item->objectName() : QString();
    }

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
        QVERIFY_CLICK(m_ui.find("loginButton"));
        QTRY_COMPARE(errorOf("emailField"), emailError);
        QCOMPARE(errorOf("passwordField"), passwordError);
        // Nothing was sent: no busy button, nobody signed in.
        QVERIFY(m_ui.find("loginButton")->isEnabled());
        QVERIFY(m_ui.barrier());
        QCOMPARE(signedIn.count(), 0);
        QVERIFY(!m_ui.client()->currentUser());
    }

    // Only the button submits: Enter in a field changes nothing; Tab reaches the button, where
    // Space or Enter presses it, validation first, then the sign-in.
    void onlyTheButtonSubmits_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Space") << int(Qt::Key_Space);
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    }

    void onlyTheButtonSubmits()
    {
        QFETCH(int, key);
        QSignalSpy signedIn(m_login, SIGNAL(signedIn()));
        type("passwordField", "12345");
        for (const char *name : {"emailField", "passwordField"}) {
            field(name)->findChild<QQuickItem *>("input")->forceActiveFocus();
            QTest::keyClick(m_ui.view(), Qt::Key_Return);
            QTest::keyClick(m_ui.view(), Qt::Key_Enter);
        }
        QVERIFY(m_ui.barrier());
        QCOMPARE(errorOf("emailField"), QString());
        QCOMPARE(errorOf("passwordField"), QString());

        // From the password field past the eye to the button.
        QTest::keyClick(m_ui.view(), Qt::Key_Tab);
        QTest::keyClick(m_ui.view(), Qt::Key_Tab);
        QCOMPARE(AccessibilityAudit::focusedName(m_ui.view()), QStringLiteral("Iniciar Sesión"));
        QTest::keyClick(m_ui.view(), Qt::Key(key));
        QTRY_COMPARE(errorOf("emailField"), QStringLiteral("Por favor ingresa tu correo"));
        QCOMPARE(errorOf("passwordField"), QStringLiteral("La contraseña debe tener al menos 6 caracteres"));

        // With good credentials Enter in a field still sends nothing; the button signs in.
        type("emailField", ShellUiFixture::email);
        type("passwordField", ShellUiFixture::password);
        field("passwordField")->findChild<QQuickItem *>("input")->forceActiveFocus();
        QTest::keyClick(m_ui.view(), Qt::Key_Return);
        QVERIFY(m_ui.barrier());
        QCOMPARE(signedIn.count(), 0);
        QVERIFY(!m_ui.client()->currentUser());
        QVERIFY(m_ui.find("loginButton")->isEnabled());
        QTest::keyClick(m_ui.view(), Qt::Key_Tab);
        QTest::keyClick(m_ui.view(), Qt::Key_Tab);
        QTest::keyClick(m_ui.view(), Qt::Key(key));
        QTRY_COMPARE_WITH_TIMEOUT(signedIn.count(), 1, 10000);
        QCOMPARE(errorOf("emailField"), QString());
    }

    // "Iniciar Sesión" in bold at 16, whatever weight the shared button gives its label.
    void theButtonReadsBoldAtSixteen()
    {
        QQuickItem *button = m_ui.find("loginButton");
        QQuickItem *label = nullptr;
        QList<QQuickItem *> below{button};
        while (!below.isEmpty() && !label) {
            QQuickItem *item = below.takeFirst();
            if (item != button && item->property("text").toString() == QStringLiteral("Iniciar Sesión"))
                label = item;
            below += item->childItems();
        }
        QVERIFY(label);
        const QFont font = label->property("font").value<QFont>();
        QCOMPARE(font.weight(), QFont::Bold);
        QCOMPARE(font.pixelSize(), 16);
        QCOMPARE(button->height(), 56.0);
    }

    void tabGoesThroughTheFormInOrder()
    {
        QTRY_COMPARE(AccessibilityAudit::focusedName(m_ui.view()), QStringLiteral("Correo electrónico"));
        QStringList reached;
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(m_ui.view(), Qt::Key_Tab);
            reached << AccessibilityAudit::focusedName(m_ui.view());
        }
        QCOMPARE(reached, (QStringList{"Contraseña", "Mostrar contraseña", "Iniciar Sesión"}));
        // The focus shows where it is.
        QVERIFY(m_ui.find("loginButton")->property("visualFocus").toBool());
        QTest::keyClick(m_ui.view(), Qt::Key_Backtab);
        QVERIFY(field("passwordField")
                    ->findChild<QQuickItem *>("trailingButton")
                    ->property("visualFocus")
                    .toBool());
        // Back from the eye is the password's own field, and from there the e-mail.
        QTest::keyClick(m_ui.view(), Qt::Key_Backtab);
        QCOMPARE(AccessibilityAudit::focusedName(m_ui.view()), QStringLiteral("Contraseña"));
        QTest::keyClick(m_ui.view(), Qt::Key_Backtab);
        QCOMPARE(AccessibilityAudit::focusedName(m_ui.view()), QStringLiteral("Correo electrónico"));
        QTest::keyClick(m_ui.view(), Qt::Key_Tab);
        QTest::keyClick(m_ui.view(), Qt::Key_Tab);
        // Space on the eye shows the password, and its name says what it does now.
        QTest::keyClick(m_ui.view(), Qt::Key_Space);
        QTRY_COMPARE(AccessibilityAudit::focusedName(m_ui.view()), QStringLiteral("Ocultar contraseña"));
        QCOMPARE(field("passwordField")->findChild<QQuickItem *>("input")->property("echoMode").toInt(), 0);
        // Shown, the password is an ordinary field again, named by its label.
        QCOMPARE(input("passwordField")->text(QAccessible::Name), QStringLiteral("Contraseña"));
        QVERIFY(!input("passwordField")->state().passwordEdit);
    }

    // Every word on the form reaches a screen reader, the messages with their fields and as
    // alerts, which a reader announces as they appear.
    void screenReaderReadsTheFormAndItsMessages()
    {
        QVERIFY_READABLE(m_ui.view());
        QCOMPARE(input("emailField")->text(QAccessible::Name), QStringLiteral("Correo electrónico"));
        // A hidden password is a password field named by its label.
        QVERIFY(input("passwordField")->state().passwordEdit);
        QCOMPARE(input("passwordField")->text(QAccessible::Name), QStringLiteral("Contraseña"));

        QVERIFY_CLICK(m_ui.find("loginButton"));
        QTRY_COMPARE(errorOf("passwordField"), QStringLiteral("Por favor ingresa tu contraseña"));
        QVERIFY_READABLE(m_ui.view());
        QCOMPARE(input("emailField")->text(QAccessible::Description),
                 QStringLiteral("Por favor ingresa tu correo"));
        QCOMPARE(input("passwordField")->text(QAccessible::Description),
                 QStringLiteral("Por favor ingresa tu contraseña"));
        QCOMPARE(AccessibilityAudit::alerts(m_ui.view()),
                 (QStringList{"Por favor ingresa tu correo", "Por favor ingresa tu contraseña"}));

        // A message that changes its words is the new alert; one that goes is no alert.
        type("emailField", "ana");
        type("passwordField", "123456");
        // Of the hidden password a reader gets what the screen shows: bullets.
        const QString bullets(6, QChar(0x2022));
        QCOMPARE(input("passwordField")->text(QAccessible::Value), bullets);
        QCOMPARE(input("passwordField")->textInterface()->text(0, 6), bullets);
        QVERIFY_CLICK(m_ui.find("loginButton"));
        QTRY_COMPARE(AccessibilityAudit::alerts(m_ui.view()), QStringList{"Ingresa un correo válido"});
    }

    void failedSignInShowsTheBackendsDescriptionInRed()
    {
        type("emailField", ShellUiFixture::email);
        type("passwordField", "otra-clave");
        QVERIFY_CLICK(m_ui.find("loginButton"));
        // Busy while the call runs: disabled, for readers too, with the spinner instead of the
        // label.
        QVERIFY(!m_ui.find("loginButton")->isEnabled());
        QVERIFY(QAccessible::queryAccessibleInterface(m_ui.find("loginButton"))->state().disabled);
        QVERIFY(m_ui.find("loginSpinner")->isVisible());

        SnackQueue *snacks = MyApp::instance()->snacks();
        QTRY_VERIFY_WITH_TIMEOUT(snacks->showing(), 10000);
        QCOMPARE(snacks->text(), QStringLiteral("Error: Invalid login credentials"));
        QCOMPARE(snacks->background(), QColor::fromRgba(palette::red));
        QCOMPARE(snacks->durationMs(), 4000);
        QTRY_VERIFY(m_ui.find("loginButton")->isEnabled());
        QVERIFY(!QAccessible::queryAccessibleInterface(m_ui.find("loginButton"))->state().disabled);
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
        QVERIFY_CLICK(m_ui.find("loginButton"));
        QTRY_COMPARE_WITH_TIMEOUT(signedIn.count(), 1, 10000);
        QCOMPARE(m_ui.client()->currentUser()->email, ShellUiFixture::email);
    }

    void eyeButtonShowsAndHidesThePassword()
    {
        auto *input = field("passwordField")->findChild<QQuickItem *>("input");
        auto *eye = field("passwordField")->findChild<QQuickItem *>("trailingButton");
        QCOMPARE(input->property("echoMode").toInt(), 2); // TextInput.Password
        const QString hiddenGlyph = eye->property("text").toString();
        QVERIFY_CLICK(eye);
        QTRY_COMPARE(input->property("echoMode").toInt(), 0); // TextInput.Normal
        QVERIFY(eye->property("text").toString() != hiddenGlyph);
        QVERIFY_CLICK(eye);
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
        QElapsedTimer clock;
        clock.start(); // the pause starts while the window loads
        QQuickWindow *window = loadMain(engine);
        QVERIFY(window);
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
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(currentScreen(window), QStringLiteral("splashScreen"));
        QVERIFY_READABLE(window);
        // The splash paints its words: items over the picture say them to a reader.
        QStringList names = AccessibilityAudit::names(window);
        names.removeAll(QString());
        QCOMPARE(names, (QStringList{"Velora", "Velora", "Panel de Administración", "Cargando"}));

        QTRY_VERIFY_WITH_TIMEOUT(shown.size() == 2, 8000);
        QVERIFY(clock.elapsed() >= 4000);
        QCOMPARE(shown, (QStringList{"splashScreen", next}));
        QCOMPARE(stack->property("depth").toInt(), 1); // replaced: no way back
        // Whatever the screen shown asked of the server is answered, and it stays.
        QVERIFY(m_ui.barrier());
        QCOMPARE(stack->property("currentItem").value<QObject *>()->objectName(), next);
        QCOMPARE(shown.size(), 2);
    }

    // From the first screen to a section with nothing but the keyboard, as a user without a
    // mouse works: type, Tab to the button, Enter, then the section shortcuts.
    void signInAndChooseASectionByKeysOnly()
    {
        QQmlApplicationEngine engine;
        QQuickWindow *window = loadMain(engine);
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTRY_COMPARE_WITH_TIMEOUT(currentScreen(window), QStringLiteral("loginScreen"), 8000);

        const auto typeText = [window](const QString &text) {
            for (const QChar c : text)
                QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(c), Qt::NoModifier);
        };
        QTRY_COMPARE(AccessibilityAudit::focusedName(window), QStringLiteral("Correo electrónico"));
        typeText(ShellUiFixture::email);
        QTest::keyClick(window, Qt::Key_Tab);
        QCOMPARE(AccessibilityAudit::focusedName(window), QStringLiteral("Contraseña"));
        // A wrong password first: its snack is an alert, read out unasked. Enter in the field
        // does not submit; Tab past the eye reaches the button.
        typeText(QStringLiteral("otra-clave"));
        QTest::keyClick(window, Qt::Key_Tab);
        QTest::keyClick(window, Qt::Key_Tab);
        QCOMPARE(AccessibilityAudit::focusedName(window), QStringLiteral("Iniciar Sesión"));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(
            AccessibilityAudit::alerts(window).contains(QStringLiteral("Error: Invalid login credentials")),
            10000);
        QVERIFY_READABLE(window);
        // Back past the eye to the password, the right one, and forward to the button again.
        QTest::keyClick(window, Qt::Key_Backtab);
        QTest::keyClick(window, Qt::Key_Backtab);
        QCOMPARE(AccessibilityAudit::focusedName(window), QStringLiteral("Contraseña"));
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        typeText(ShellUiFixture::password);
        QTest::keyClick(window, Qt::Key_Tab);
        QTest::keyClick(window, Qt::Key_Tab);
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(currentScreen(window), QStringLiteral("homeScreen"), 10000);

        auto *loader =
            qobject_cast<QQuickItem *>(WindowDriver::findIn(window->contentItem(), "sectionLoader"));
        QVERIFY(loader);
        const auto shownSection = [loader] {
            auto *item = loader->property("item").value<QQuickItem *>();
            return item ? item->objectName() : QString();
        };
        QTRY_COMPARE(shownSection(), QStringLiteral("DashboardScreen"));
        QTest::keyClick(window, Qt::Key_3, Qt::ControlModifier);
        QTRY_COMPARE(shownSection(), QStringLiteral("OrdersDashboardScreen"));
        // The focus went to the chosen destination, where a reader says where the user is.
        QTRY_COMPARE(AccessibilityAudit::focusedName(window), QStringLiteral("Pedidos"));
        QVERIFY(window->activeFocusItem()->property("visualFocus").toBool());
        QTest::keyClick(window, Qt::Key_Tab);
        QVERIFY(!AccessibilityAudit::focusedName(window).isEmpty());
    }
};

QTEST_MAIN(ShellLoginTest)
#include "shell_login_test.moc"
