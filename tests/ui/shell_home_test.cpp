#include "app/auth_service.h"
#include "app/home_screen_state.h"
#include "backend/realtime_client.h"
#include "common/section_context.h"
#include "common/snack_queue.h"
#include "dashboard/dashboard_service.h"
#include "orders/pending_orders.h"
#include "storage/table_store.h"
#include "support/finished_replies.h"
#include "ui/accessibility_audit.h"
#include "ui/shell_ui_fixture.h"

#include <QAccessible>
#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QtQml/qqmlextensionplugin.h>
#include <functional>

// Links in the static QML module's plugin; without it the engine would not find the types behind
// "import Velora".
Q_IMPORT_QML_PLUGIN(VeloraPlugin)

// The home shell in a real window: its breakpoint, the section that survives a resize, the
// logout dialog's answers, keyboard reach and shortcuts, and what a screen reader finds.
class ShellHomeTest : public QObject {
    Q_OBJECT

    ShellUiFixture m_ui;
    // Set again by init() for every test row. It is the item whose size follows the window and
    // which emits loggedOut().
    QQuickItem *m_home = nullptr;

    // Null as long as the loader has no item, so tests wait for it before they keep or compare the
    // pointer.
    QQuickItem *loaded() const { return m_ui.find("sectionLoader")->property("item").value<QQuickItem *>(); }
    // The screen shown, by its QML file (a section's placeholder or its real screen).
    QString loadedScreen() const
    {
        // The base name drops folder and suffix: a source ending in "/BotControlScreen.qml" gives
        // "BotControlScreen". The source can name the new screen before its item exists, so a
        // match here does not promise that loaded() is set.
        return QFileInfo(m_ui.find("sectionLoader")->property("source").toUrl().path()).baseName();
    }

    // Changes the width at a fixed height of 700. A test that needs another height resizes the
    // view itself.
    void resize(int width)
    {
        m_ui.view()->resize(width, 700);
        // The window system may apply the new size later; what follows depends on the layout, so
        // wait until the QML root has the width.
        QTRY_COMPARE(m_home->width(), qreal(width));
    }

    // The button for a section in the layout now visible: index 2 is "railItem2" at 1280 wide and
    // "barItem2" at 700. Call it again after crossing the breakpoint, since an item fetched
    // earlier belongs to the layout that is now hidden.
    QQuickItem *destination(int index) const
    {
        const bool wide = m_ui.find("navigationRail")->isVisible();
        return m_ui.find((wide ? "railItem" : "barItem") + QString::number(index));
    }

    // Null both while the section is loading and when it holds no object of that name, so a caller
    // can poll it until the state appears.
    QObject *sectionState(const char *name) const
    {
        QQuickItem *section = loaded();
        return section ? section->findChild<QObject *>(name) : nullptr;
    }

    // The dialog is a popup, hence a plain QObject and not an item; its buttons are searched for
    // below its footer item.
    QQuickItem *dialogButton(const char *name) const
    {
        auto *dialog = m_ui.find<QObject>("logoutDialog");
        return dialog->property("footer").value<QQuickItem *>()->findChild<QQuickItem *>(name);
    }

private slots:
    // Runs once, before the first init(). A test that stops this server has to start it again for
    // the tests after it.
    void initTestCase() { QVERIFY(m_ui.startServer()); }

    // The order matters: the app has to exist before the sign-in, and the shell is shown only once
    // there is a signed-in user whose name it can display.
    void init()
    {
        m_ui.openApp();
        QVERIFY(m_ui.signIn());
        m_home = m_ui.show("HomeScreen.qml");
        QVERIFY(m_home);
        // Window shortcuts answer in the active window only.
        m_ui.view()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_ui.view()));
    }

    // Qt Test calls this after a failed row too, so an open dialog or a chosen section does not
    // reach the next row.
    void cleanup() { m_ui.closeApp(); }

    void layoutFollowsTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        // 799 and 800 are the two sides of the breakpoint; the other rows lie well within each
        // layout.
        QTest::newRow("799 is narrow") << 799 << false;
        QTest::newRow("800 is wide") << 800 << true;
        QTest::newRow("phone width") << 400 << false;
        QTest::newRow("desktop") << 1280 << true;
    }

    void layoutFollowsTheWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        resize(width);
        QCOMPARE(m_ui.find("navigationRail")->isVisible(), wide);
        QCOMPARE(m_ui.find("bottomBar")->isVisible(), !wide);
        QCOMPARE(m_ui.find("userName")->isVisible(), wide);
        // Compared in both layouts: the narrow one hides the name, but the item still has to hold
        // it.
        QCOMPARE(m_ui.find("userName")->property("text").toString(), QStringLiteral("Ana Ruiz"));
        QVERIFY(m_ui.find("logoutButton")->isVisible());
        // Every destination is offered in either layout; the bar's index 3 has its own label.
        for (int i = 0; i < 8; ++i)
            QVERIFY(destination(i)->isVisible());
        QCOMPARE(destination(3)->property("label").toString(),
                 wide ? QStringLiteral("Mensajeros") : QStringLiteral("Mensajero"));
    }

    void resizingAcrossTheBreakpointKeepsTheSection()
    {
        QVERIFY_CLICK(destination(2));
        QTRY_COMPARE(loadedScreen(), QStringLiteral("OrdersDashboardScreen"));
        QTRY_VERIFY(loaded());
        const QPointer<QQuickItem> section = loaded();

        resize(799);
        QVERIFY(destination(2)->property("selected").toBool());
        resize(800);
        resize(1280);
        QVERIFY(section);
        QCOMPARE(loaded(), section.data());
    }

    void choosingASectionReplacesTheOneShown()
    {
        QCOMPARE(loadedScreen(), QStringLiteral("DashboardScreen"));
        QTRY_VERIFY(loaded());
        const QPointer<QQuickItem> dashboard = loaded();
        resize(700);
        QVERIFY_CLICK(destination(7));
        QTRY_COMPARE(loadedScreen(), QStringLiteral("BotControlScreen"));
        QTRY_VERIFY(loaded());
        QTRY_VERIFY(dashboard.isNull()); // only one section exists

        const QPointer<QQuickItem> bot = loaded();
        QSignalSpy chosen(m_ui.find("bottomBar"), SIGNAL(chosen(int)));
        QVERIFY_CLICK(destination(7)); // the shown one again: nothing changes
        QTRY_COMPARE(chosen.count(), 1);
        QCOMPARE(loaded(), bot.data());
    }

    void logoutDialogAnswers_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("signsOut");
        QTest::newRow("Cancelar") << "cancel" << false;
        QTest::newRow("Escape") << "escape" << false;
        QTest::newRow("click beside it") << "outside" << false;
        QTest::newRow("Salir") << "confirm" << true;
    }

    void logoutDialogAnswers()
    {
        QFETCH(QString, how);
        QFETCH(bool, signsOut);
        QSignalSpy loggedOut(m_home, SIGNAL(loggedOut()));
        const QPointer<QQuickItem> section = loaded();
        auto *dialog = m_ui.find<QObject>("logoutDialog");
        QSignalSpy answered(dialog, SIGNAL(answered(int)));

        QVERIFY_CLICK(m_ui.find("logoutButton"));
        QTRY_VERIFY(dialog->property("opened").toBool());
        if (how == "cancel")
            QVERIFY_CLICK(dialogButton("cancelButton"));
        else if (how == "confirm")
            QVERIFY_CLICK(dialogButton("confirmButton"));
        else if (how == "escape")
            QTest::keyClick(m_ui.view(), Qt::Key_Escape);
        else
            QTest::mouseClick(m_ui.view(), Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(!dialog->property("visible").toBool());

        if (signsOut) {
            QTRY_COMPARE(loggedOut.count(), 1);
            QVERIFY(!m_ui.client()->currentUser());
            // The title bar heard AuthService: the name follows the sign-out.
            QCOMPARE(m_ui.find("userName")->property("text").toString(), QStringLiteral("Admin"));
        } else {
            // The answer is taken: a sign-out would have dropped the session already.
            QTRY_COMPARE(answered.count(), 1);
            QCOMPARE(loggedOut.count(), 0);
            QVERIFY(m_ui.client()->currentUser());
            QCOMPARE(loaded(), section.data());
        }
    }

    void failedSignOutIsLoggedAndTheShellStays()
    {
        QSignalSpy loggedOut(m_home, SIGNAL(loggedOut()));
        m_ui.server().stop();

        QVERIFY_CLICK(m_ui.find("logoutButton"));
        auto *dialog = m_ui.find<QObject>("logoutDialog");
        QTRY_VERIFY(dialog->property("opened").toBool());
        QTest::ignoreMessage(QtInfoMsg, "Error al cerrar sesión: Connection refused");
        FinishedReplies replies(m_ui.client()->network());
        QVERIFY_CLICK(dialogButton("confirmButton"));
        QTRY_VERIFY(!m_ui.client()->currentUser()); // gone locally all the same
        // The refused sign-out is in.
        QVERIFY(replies.waitFor(1));
        QCOMPARE(loggedOut.count(), 0);
        QVERIFY(m_home->isVisible());
        QVERIFY(m_ui.server().start()); // same data, a new port: the next test's client finds it
    }

    // The title bar tells whether the feeds are live, the rail counts the orders waiting, and the
    // menu turns the notifications of new ones off.
    void titleBarFeedStateBadgeAndMenu()
    {
        QQuickItem *indicator = m_ui.find("liveIndicator");
        QTRY_VERIFY_WITH_TIMEOUT(indicator->isVisible(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m_ui.find("liveText")->property("text").toString(),
                                  QStringLiteral("En vivo"), 10000);
        QCOMPARE(QAccessible::queryAccessibleInterface(indicator)->text(QAccessible::Name),
                 QStringLiteral("En vivo"));

        QQuickItem *orders = destination(HomeScreenState::ordersIndex());
        auto *badge = qobject_cast<QQuickItem *>(ShellUiFixture::findIn(orders, "badge"));
        QVERIFY(badge);
        QVERIFY(!badge->isVisible());
        // The socket is live before the count's channel has joined, and a change made before
        // the join reaches nobody.
        const auto countJoined = [] {
            const QString topic = QStringLiteral("realtime:") + PendingOrders::channelName;
            for (const RealtimeChannel *channel :
                 RealtimeClient::of(*MyApp::instance()->client()).channels()) {
                if (channel->topic() == topic)
                    return channel->state() == RealtimeChannel::State::Joined;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(countJoined(), 10000);
        auto &context = m_ui.server().server().context();
        QVERIFY(vserver::TableStore(context)
                    .insert("orders_velora",
                            {QJsonObject{{"id", "badge-order"}, {"status", "pending"}, {"total", 25.5}}})
                    .ok());
        QTRY_VERIFY_WITH_TIMEOUT(badge->isVisible(), 10000);
        QCOMPARE(QAccessible::queryAccessibleInterface(orders)->text(QAccessible::Name),
                 QStringLiteral("Pedidos, 1 pendiente"));
        QVERIFY(vserver::TableStore(context)
                    .update("orders_velora",
                            vserver::TableQuery::where({vserver::RowFilter::eq("id", "badge-order")}),
                            {{"status", "processing"}})
                    .ok());
        QTRY_VERIFY_WITH_TIMEOUT(!badge->isVisible(), 10000);

        auto *pending = MyApp::instance()->sections()->shared<PendingOrders>();
        QVERIFY(pending->notificationsEnabled());
        QVERIFY_CLICK(m_ui.find("menuButton"));
        auto *menu = m_ui.find<QObject>("titleMenu");
        QTRY_VERIFY(menu->property("opened").toBool());
        auto *toggle = m_ui.find("notificationsToggle");
        QCOMPARE(toggle->property("text").toString(), QStringLiteral("Avisar de pedidos nuevos"));
        QVERIFY(toggle->property("checked").toBool());
        QVERIFY_CLICK(toggle);
        QTRY_VERIFY(!pending->notificationsEnabled());
        pending->setNotificationsEnabled(true);
    }

    // QML sees the root's own services, not copies of its own.
    void sharedObjectsAreTheRootsOwn()
    {
        QQmlEngine *engine = m_ui.view()->engine();
        // Asks the engine for the instance QML code gets under this name. Had the engine built an
        // object of its own, the pointer would differ from the root's in the comparisons below.
        auto *auth = engine->singletonInstance<AuthService *>(qmlTypeId("Velora", 1, 0, "AuthService"));
        auto *snacks = engine->singletonInstance<SnackQueue *>(qmlTypeId("Velora", 1, 0, "SnackQueue"));
        auto *root = engine->singletonInstance<MyApp *>(qmlTypeId("Velora", 1, 0, "MyApp"));
        QCOMPARE(auth, MyApp::instance()->service<AuthService>());
        QCOMPARE(snacks, MyApp::instance()->snacks());
        QCOMPARE(root, MyApp::instance());
    }

    void dialogTexts()
    {
        QVERIFY_CLICK(m_ui.find("logoutButton"));
        auto *dialog = m_ui.find<QObject>("logoutDialog");
        QTRY_VERIFY(dialog->property("opened").toBool());
        const auto header = dialog->property("header").value<QQuickItem *>();
        const auto content = dialog->property("contentItem").value<QQuickItem *>();
        QCOMPARE(header->property("text").toString(), QStringLiteral("Cerrar Sesión"));
        QCOMPARE(content->property("text").toString(),
                 QStringLiteral("¿Estás seguro que deseas cerrar sesión?"));
        QCOMPARE(dialogButton("cancelButton")->property("text").toString(), QStringLiteral("Cancelar"));
        QCOMPARE(dialogButton("confirmButton")->property("text").toString(), QStringLiteral("Salir"));
        // The keyboard starts on the harmless answer.
        QVERIFY(dialogButton("cancelButton")->hasActiveFocus());
    }

    void everyControlIsNamedAndReachableByKeyboard_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1280;
        QTest::newRow("narrow") << 700;
    }

    void everyControlIsNamedAndReachableByKeyboard()
    {
        QFETCH(int, width);
        resize(width);
        int controls = 0;
        QQuickItem *section = m_ui.find("sectionLoader");
        auto inSection = [section](QQuickItem *item) {
            for (; item; item = item->parentItem()) {
                if (item == section)
                    return true;
            }
            return false;
        };
        // The shell's own controls; a section answers for its own.
        QList<QQuickItem *> items;
        std::function<void(QQuickItem *)> collect = [&](QQuickItem *parent) {
            for (QQuickItem *child : parent->childItems()) {
                items.append(child);
                collect(child);
            }
        };
        collect(m_home);
        for (QQuickItem *item : std::as_const(items)) {
            if (!item->isVisible() || !item->inherits("QQuickAbstractButton") || inSection(item))
                continue;
            ++controls;
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(item);
            QVERIFY(accessible);
            QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(), qPrintable(item->objectName()));
            QVERIFY2(item->activeFocusOnTab(), qPrintable(item->objectName()));
        }
        QCOMPARE(controls, 10); // eight destinations, the menu and the logout button

        // Tab onto a destination and press Space, Return or the keypad's Enter: it is chosen.
        const std::tuple<int, Qt::Key, Qt::KeyboardModifiers, const char *> presses[] = {
            {4, Qt::Key_Space, Qt::NoModifier, "SendNotificationsScreen"},
            {5, Qt::Key_Return, Qt::NoModifier, "MessengerStatusScreen"},
            {6, Qt::Key_Enter, Qt::KeypadModifier, "AdminUsersListScreen"}};
        for (const auto &[index, key, modifiers, screen] : presses) {
            destination(index)->forceActiveFocus(Qt::TabFocusReason);
            QTest::keyClick(m_ui.view(), key, modifiers);
            QTRY_COMPARE(loadedScreen(), QString::fromLatin1(screen));
        }
        // Return on the logout button asks, as a click does.
        auto *dialog = m_ui.find<QObject>("logoutDialog");
        m_ui.find("logoutButton")->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(m_ui.view(), Qt::Key_Return);
        QTRY_VERIFY(dialog->property("opened").toBool());
        QTest::keyClick(m_ui.view(), Qt::Key_Escape);
        QTRY_VERIFY(!dialog->property("visible").toBool());
    }

    void shortcutsOpenTheSectionsInRailOrder_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("screen");
        // The array position is the section index, and the shortcut's digit is one more: index 4
        // is Ctrl+5 and SendNotificationsScreen.
        const char *screens[] = {"DashboardScreen",        "KnowledgeBaseScreen",     "OrdersDashboardScreen",
                                 "DeliveryTrackingScreen", "SendNotificationsScreen", "MessengerStatusScreen",
                                 "AdminUsersListScreen",   "BotControlScreen"};
        for (int i = 0; i < 8; ++i)
            QTest::addRow("Ctrl+%d", i + 1) << i << QString::fromLatin1(screens[i]);
    }

    void shortcutsOpenTheSectionsInRailOrder()
    {
        QFETCH(int, index);
        QFETCH(QString, screen);
        // From another section, so that every shortcut has something to change.
        QTest::keyClick(m_ui.view(), index == 7 ? Qt::Key_1 : Qt::Key_8, Qt::ControlModifier);
        // The detour has to finish before the second key, or the final check could see the screen
        // from before it. Index 7 goes by way of Ctrl+1, the others by way of Ctrl+8.
        QTRY_COMPARE(loadedScreen(),
                     index == 7 ? QStringLiteral("DashboardScreen") : QStringLiteral("BotControlScreen"));
        // The digit key codes are consecutive, so Key_1 + 2 is Key_3 for index 2.
        QTest::keyClick(m_ui.view(), Qt::Key(Qt::Key_1 + index), Qt::ControlModifier);
        QTRY_COMPARE(loadedScreen(), screen);
        QVERIFY(destination(index)->property("selected").toBool());
    }

    // F5 and Ctrl+R run the shown section's own refresh; a section without one ignores them.
    void refreshKeysReloadTheSectionShown_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("reloads");
        QTest::newRow("F5 in Pedidos")
            << 2 << "ordersState" << int(Qt::Key_F5) << int(Qt::NoModifier) << true;
        QTest::newRow("Ctrl+R in Usuarios")
            << 6 << "usersState" << int(Qt::Key_R) << int(Qt::ControlModifier) << true;
        QTest::newRow("F5 in MessengerStatus")
            << 5 << "messengerStatusState" << int(Qt::Key_F5) << int(Qt::NoModifier) << true;
        QTest::newRow("Ctrl+R in Dashboard")
            << 0 << "dashboardState" << int(Qt::Key_R) << int(Qt::ControlModifier) << true;
        QTest::newRow("F5 in Knowledge Base")
            << 1 << "knowledgeBaseState" << int(Qt::Key_F5) << int(Qt::NoModifier) << false;
    }

    void refreshKeysReloadTheSectionShown()
    {
        QFETCH(int, index);
        QFETCH(QString, state);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, reloads);
        QVERIFY_CLICK(destination(index));
        QObject *sectionObject = nullptr;
        QTRY_VERIFY((sectionObject = sectionState(qPrintable(state))));
        // The dashboard's figures load in their shared service.
        auto *dashboard = MyApp::instance()->sections()->shared<DashboardService>();
        if (index == 0)
            sectionObject = dashboard;
        const char *busy = index == 0 ? "isLoading" : "loading";
        QTRY_VERIFY(!sectionObject->property(busy).toBool());
        QSignalSpy loading(sectionObject, index == 0 ? SIGNAL(changed()) : SIGNAL(loadingChanged()));
        QTest::keyClick(m_ui.view(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        if (reloads) {
            QTRY_VERIFY(loading.count() >= 1);
            QTRY_VERIFY(!sectionObject->property(busy).toBool());
        } else {
            // Nothing to run: the keys are not even taken. (Its list reads twice as it opens, so
            // its loading flag tells nothing here.)
            QVERIFY(!m_ui.find<QObject>("refreshShortcut")->property("enabled").toBool());
        }
    }

    // Ctrl+3 from a field of the section shown: the field goes with its section, and the focus
    // lands on the chosen destination, visibly, instead of nowhere.
    void focusOutlivesTheSectionItWasIn_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1280;
        QTest::newRow("narrow") << 700;
    }

    void focusOutlivesTheSectionItWasIn()
    {
        QFETCH(int, width);
        resize(width);
        QTest::keyClick(m_ui.view(), Qt::Key_2, Qt::ControlModifier);
        QTRY_VERIFY(m_ui.find("searchField"));
        // The named field is a wrapper; the keyboard focus belongs on the input item inside it.
        const QPointer<QQuickItem> search = m_ui.find("searchField")->findChild<QQuickItem *>("input");
        search->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY(search->hasActiveFocus());

        QTest::keyClick(m_ui.view(), Qt::Key_3, Qt::ControlModifier);
        QTRY_COMPARE(loadedScreen(), QStringLiteral("OrdersDashboardScreen"));
        // Waits until the old section is really destroyed, so that the focus is checked after its
        // holder has gone.
        QTRY_VERIFY(search.isNull());
        QTRY_COMPARE(m_ui.view()->activeFocusItem(), destination(2));
        // A control has visual focus only when the focus came with a keyboard reason such as Tab
        // or a shortcut, so this also checks the reason the shell passes on.
        QVERIFY(destination(2)->property("visualFocus").toBool());
    }

    void screenReaderReadsTheShell_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1280;
        QTest::newRow("narrow") << 700;
    }

    void screenReaderReadsTheShell()
    {
        QFETCH(int, width);
        resize(width);
        QTRY_VERIFY(loaded());
        QVERIFY_READABLE(m_ui.view());
        auto *dialog = m_ui.find<QObject>("logoutDialog");
        QVERIFY_CLICK(m_ui.find("logoutButton"));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QVERIFY_READABLE(m_ui.view());
        // Escape closes it; the section shortcuts wait while it is open.
        QTest::keyClick(m_ui.view(), Qt::Key_5, Qt::ControlModifier);
        QTest::keyClick(m_ui.view(), Qt::Key_Escape);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QCOMPARE(loadedScreen(), QStringLiteral("DashboardScreen"));
    }

    void scrolledSectionLeavesTheTitleBarAlone_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1280;
        QTest::newRow("narrow") << 700;
    }

    // Two wheel notches over the dashboard move its page up under the title bar; the title bar,
    // with the name and the sign-out button, is drawn exactly as before.
    void scrolledSectionLeavesTheTitleBarAlone()
    {
        QFETCH(int, width);
        // Not the helper above, which fixes the height at 700: a window 480 high makes the page
        // longer than its view.
        m_ui.view()->resize(width, 480);
        QTRY_COMPARE(m_home->height(), qreal(480));
        auto *page = m_ui.find("dashboardPage");
        QTRY_VERIFY(page && page->isVisible());
        // Asks for more than 100 of scrolling room, so that the end of the page cannot stop it
        // short of the 48 awaited below.
        QTRY_VERIFY(page->property("contentHeight").toReal() > page->height() + 100);

        QQuickItem *bar = m_ui.find("titleBar");
        const QRect barArea = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height())).toRect();
        // Taken before the wheel moves. The same rectangle is cut from a second grab later and has
        // to match it pixel for pixel.
        const QImage before = m_ui.view()->grabWindow().copy(barArea);

        const QPointF centre = page->mapToScene(QPointF(page->width() / 2, page->height() / 2));
        for (int notch = 0; notch < 2; ++notch) {
            // 120 units of angle are one notch of an ordinary wheel, and the negative sign moves
            // towards the end of the page; the two turns add up to 240.
            QWheelEvent wheel(centre, m_ui.view()->mapToGlobal(centre), {}, QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QGuiApplication::sendEvent(m_ui.view(), &wheel);
        }
        // The heading, 16 below the page's top, is then well inside the title bar's band.
        QTRY_VERIFY(page->property("contentY").toReal() > 48 && !page->property("moving").toBool());
        QCOMPARE(m_ui.view()->grabWindow().copy(barArea), before);
    }

    // Buttons, drop-downs and chips of every section, and the shell's dialog, have Material 3's
    // rounded shapes and no shader-drawn shadow (the older style's square corners and lifted
    // buttons). Icon buttons keep their round ripple, which has no shape to check.
    void everyControlHasTheMaterial3Shape()
    {
        const auto shapeOf = [](QQuickItem *control) -> QString {
            auto *background = control->property("background").value<QQuickItem *>();
            if (!background || !background->inherits("QQuickRectangle"))
                return {};
            auto *layer = background->property("layer").value<QObject *>();
            if (layer && layer->property("enabled").toBool())
                return QStringLiteral("a shadow");
            const qreal radius = background->property("radius").toReal();
            if (radius < 4)
                return QStringLiteral("corners of %1").arg(radius);
            return {};
        };
        for (int section = 0; section < 8; ++section) {
            QVERIFY_CLICK(destination(section));
            QTRY_VERIFY(destination(section)->property("selected").toBool());
            QTRY_VERIFY(loaded());
            // The section fills in from its first load: its replies are in once a request
            // sent after them is answered, and the frame after that shows what they brought.
            QVERIFY(m_ui.barrier());
            QCoreApplication::processEvents();
            int checked = 0;
            std::function<void(QQuickItem *)> visit = [&](QQuickItem *item) {
                if (!item->isVisible())
                    return;
                if (item->inherits("QQuickAbstractButton") || item->inherits("QQuickComboBox")) {
                    ++checked;
                    const QString fault = shapeOf(item);
                    QVERIFY2(fault.isEmpty(),
                             qPrintable(loadedScreen() + QStringLiteral(": ") +
                                        item->metaObject()->className() + QLatin1Char(' ') +
                                        item->objectName() + QStringLiteral(" has ") + fault));
                }
                for (QQuickItem *child : item->childItems())
                    visit(child);
            };
            visit(m_home);
            QVERIFY(checked > 0);
        }

        QVERIFY_CLICK(m_ui.find("logoutButton"));
        auto *dialog = m_ui.find<QObject>("logoutDialog");
        QTRY_VERIFY(dialog->property("opened").toBool());
        auto *surface = dialog->property("background").value<QQuickItem *>();
        QVERIFY(surface);
        QCOMPARE(surface->property("radius").toReal(), 28.0);
        QTest::keyClick(m_ui.view(), Qt::Key_Escape);
    }

    // Where the bar's items are narrower than their labels, every label still reads whole.
    void barLabelsReadWhole_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("700") << 700;
        QTest::newRow("799, the widest bar") << 799;
    }

    void barLabelsReadWhole()
    {
        QFETCH(int, width);
        resize(width);
        QQuickItem *bar = m_ui.find("bottomBar");
        QTRY_VERIFY(bar->isVisible());
        for (int i = 0; i < 8; ++i) {
            QQuickItem *item = destination(i);
            auto *label = item->findChild<QQuickItem *>("destinationLabel");
            QVERIFY(label);
            const QString name = item->property("label").toString();
            QVERIFY2(!label->property("text").toString().contains(QChar(0x2026)), qPrintable(name));
            QVERIFY2(label->property("lineCount").toInt() <= 2, qPrintable(name));
            // Neither wider than its item nor reaching out of the bar.
            const qreal textWidth = label->property("contentWidth").toReal();
            const qreal textHeight = label->property("contentHeight").toReal();
            QVERIFY2(textWidth <= item->width(), qPrintable(name));
            const QRectF painted = label->mapRectToItem(bar, QRectF(0, 0, textWidth, textHeight));
            QVERIFY2(painted.top() >= 0 && painted.bottom() <= bar->height(), qPrintable(name));
        }
    }

    // Narrower still, a word too wide for its item is cut short with "…" on its line; no word
    // is ever broken across two lines.
    void barLabelsNeverSplitAWord()
    {
        resize(420);
        QQuickItem *bar = m_ui.find("bottomBar");
        QTRY_VERIFY(bar->isVisible());
        const auto wordStart = [](const QString &text, qsizetype at) {
            return at == 0 || text.at(at - 1) == QLatin1Char(' ') ||
                   (text.at(at - 1).isLower() && text.at(at).isUpper());
        };
        const auto wordEnd = [](const QString &text, qsizetype at) {
            return at == text.size() || text.at(at) == QLatin1Char(' ') ||
                   (text.at(at - 1).isLower() && text.at(at).isUpper());
        };
        for (int i = 0; i < 8; ++i) {
            QQuickItem *item = destination(i);
            auto *label = item->findChild<QQuickItem *>("destinationLabel");
            QVERIFY(label);
            const QString name = item->property("label").toString();
            const QStringList lines = label->property("text").toString().split(QLatin1Char('\n'));
            QVERIFY2(lines.size() <= 2, qPrintable(name));
            // The lines drawn are those lines: the text wraps nowhere by itself.
            QCOMPARE(label->property("lineCount").toInt(), lines.size());
            QVERIFY2(label->property("contentWidth").toReal() <= label->width(), qPrintable(name));
            qsizetype from = 0;
            for (const QString &line : lines) {
                const bool cut = line.endsWith(QChar(0x2026));
                const QString shown = cut ? line.chopped(1) : line;
                const qsizetype at = name.indexOf(shown, from);
                const QString what = name + QStringLiteral(": ") + line;
                QVERIFY2(!shown.isEmpty() && at >= 0 && wordStart(name, at), qPrintable(what));
                QVERIFY2(cut || wordEnd(name, at + shown.size()), qPrintable(what));
                from = at + shown.size();
            }
        }
        // What a word lost, a reader still hears whole.
        QCOMPARE(QAccessible::queryAccessibleInterface(destination(0))->text(QAccessible::Name),
                 QStringLiteral("Dashboard"));
    }
};

// The class with Q_OBJECT is defined in this .cpp file, so its generated moc code has to be
// included after it.
QTEST_MAIN(ShellHomeTest)
#include "shell_home_test.moc"
