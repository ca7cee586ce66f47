/*
 * Drives the users section with real clicks and keys, then checks the properties of items found by
 * object name and the requests a scripted server received. Each test gets a new server, whose
 * handler reads the m_list members at every request, so assigning to them changes the next answer
 * to a list load. A test sets these first, opens the window, and waits with the QTRY macros
 * wherever an answer or an animation has to arrive. The window uses objects owned by the console,
 * so it is opened after the console and destroyed before it.
 */
#include "app/console_startup.h"
#include "common/palette.h"
#include "common/snack_queue.h"
#include "ui/accessibility_audit.h"
#include "ui/qml_window.h"
#include "ui/scripted_console.h"

#include <QAccessible>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <memory>

// Links the module's static plugin into the test program, so that its QML types can be found when
// a window is opened.
Q_IMPORT_QML_PLUGIN(VeloraPlugin)

// The users section in a window against a scripted backend: the cards with their fall-backs and
// badge, the four bodies, the menu and a dialog, the create page laid over the whole window and
// left with Escape, and the controls reached by keyboard.
class UsersUiTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test recognises these three by name: the first runs once, the other two around each test.
    // Any other private slot without arguments is run as a test, in the order declared, so helpers
    // belong in the plain private section.
    void initTestCase();
    void init();
    void cleanup();

    void cardsWithFallbacksAndBadge();
    void emptyAndFailureBodies();
    void menuEntriesAndDialog();
    void createPageOverTheWindow();
    void keyboardReachesEveryControl();
    void newUserRisesAboveTheSnackBar();

private:
    bool showScreen(int width = 1280, int height = 800);
    // Every item of that name, in the window (popups included), top to bottom.
    QList<QQuickItem *> findAll(const QString &name) const
    {
        // The search starts at contentItem rather than the root object, because Qt Quick Controls
        // puts open popups in an overlay beside the root object, not under it.
        QList<QQuickItem *> found = qmlwindow::itemsNamed(m_view ? m_view->contentItem() : nullptr, name);
        // Callers rely on this order: index 0 is the highest item on screen, so texts("userName")
        // lists the cards as they are read.
        qmlwindow::sortTopToBottom(found);
        return found;
    }
    QQuickItem *find(const QString &name) const
    {
        // The topmost match, visible or not. A test that needs it to be seen also asks shown().
        const QList<QQuickItem *> found = findAll(name);
        return found.isEmpty() ? nullptr : found.first();
    }
    // An item of that name is there and seen; "emptyText" only when it says something.
    bool shown(const QString &name) const
    {
        // Hidden matches are passed over, not taken as the answer: with one "deleteItem" per
        // card's menu, a single visible one is enough.
        for (QQuickItem *item : findAll(name)) {
            if (item->isVisible() && (name != "emptyText" || !item->property("text").toString().isEmpty()))
                return true;
        }
        return false;
    }
    QStringList texts(const QString &name) const
    {
        QStringList list;
        for (QQuickItem *item : findAll(name)) {
            // Leaving out hidden items lets a one-entry result prove that just one is on screen,
            // as with the entries of the open menu.
            if (item->isVisible())
                list.append(item->property("text").toString());
        }
        return list;
    }
    int calls(const QString &name) const
    {
        const QList<FakeServer::Request> &requests = m_console->fake().requests();
        // The slash makes the name match the whole last part of the path. The count runs from the
        // start of the test, since init() makes a new server, so later checks compare with an
        // earlier count or add up all loads.
        return int(std::count_if(requests.begin(), requests.end(),
                                 [&](const FakeServer::Request &r) { return r.path.endsWith("/" + name); }));
    }
    // This is the accessible name, not the object name: with the focus in "nameField" it gives
    // "Nombre completo".
    QString focusedName() const { return AccessibilityAudit::focusedName(m_view.get()); }

    // The item with the keyboard focus is that one or inside it.
    bool focusedWithin(const QString &name) const
    {
        // Climbs through the visual parents, so a field counts as focused when an editor inside it
        // holds the focus. With no focused item the loop does not run and the answer is false.
        for (QQuickItem *item = m_view->activeFocusItem(); item; item = item->parentItem()) {
            if (item->objectName() == name)
                return true;
        }
        return false;
    }

    std::unique_ptr<ScriptedConsole> m_console;
    int m_listStatus = 200;
    QByteArray m_listBody;
    int m_listDelayMs = 0;
    // Declared after m_console, so that it is also destroyed first when the test object goes, as
    // in cleanup().
    std::unique_ptr<QQuickView> m_view;
};

void UsersUiTest::initTestCase()
{
    ConsoleStartup::prepareToolkit();
}

void UsersUiTest::init()
{
    // One test object serves all the tests, so a status, delay or body set by the previous one
    // would otherwise carry over.
    m_listStatus = 200;
    m_listDelayMs = 0;
    // Four accounts make three cards, as the admin is left out of the list. Ana has every value,
    // Beto has no e-mail or phone and is disabled, and "u-3" has only an id, so each of its lines
    // falls back.
    m_listBody = R"({"users":[
        {"id":"u-1","email":"ana@velora.test","phone":"+5350000001",
         "user_metadata":{"name":"Ana Ruiz","role":"Vendedor","is_disabled":false}},
        {"id":"u-admin","email":"admin@velora.test","user_metadata":{"name":"Admin","role":"admin"}},
        {"id":"u-2","user_metadata":{"name":"Beto","role":"Mensajero","is_disabled":true}},
        {"id":"u-3"}]})";
    m_console = std::make_unique<ScriptedConsole>();
    // The handler captures this and reads the members when a request arrives, not when it is set
    // up. Any path but the list gets 200 and an empty object, so account actions succeed without a
    // case of their own.
    QVERIFY(m_console->start([this](const FakeServer::Request &request) {
        FakeServer::Reply reply{200, "{}", {{"Content-Type", "application/json"}}, 0};
        if (request.path.endsWith("/list_users")) {
            reply.status = m_listStatus;
            reply.body = m_listBody;
            reply.delayMs = m_listDelayMs;
        }
        return reply;
    }));
}

void UsersUiTest::cleanup()
{
    // The window goes first, because its QML was given the sections of the console's application
    // root.
    m_view.reset();
    m_console.reset();
}

bool UsersUiTest::showScreen(int width, int height)
{
    m_view = qmlwindow::showSectionFile(QStringLiteral("users/AdminUsersListScreen.qml"),
                                        m_console->app()->sections(), width, height);
    return m_view != nullptr;
}

void UsersUiTest::cardsWithFallbacksAndBadge()
{
    QVERIFY(showScreen());
    // The list arrives after the window opens, so the first check polls. Once three names are
    // there, the other texts can be compared at once.
    QTRY_COMPARE(texts("userName").size(), 3);
    QCOMPARE(texts("userName"), (QStringList{"Ana Ruiz", "Beto", "Sin nombre"}));
    QCOMPARE(texts("userEmail"), (QStringList{"Email: ana@velora.test", "Email: N/A", "Email: N/A"}));
    QCOMPARE(texts("userPhone"), (QStringList{"Teléfono: +5350000001", "Teléfono: N/A", "Teléfono: N/A"}));
    QCOMPARE(texts("userRole"), (QStringList{"Rol: Vendedor", "Rol: Mensajero", "Rol: sin rol"}));
    // Only the switched-off account wears the badge, and its avatar is grey.
    QCOMPARE(texts("disabledBadge"), QStringList{"Deshabilitado"});
    const auto avatars = findAll("avatar");
    // findAll() does not filter by visibility, so this also shows that no hidden card was made for
    // the admin.
    QCOMPARE(avatars.size(), 3);
    QCOMPARE(avatars.at(0)->property("color").value<QColor>(), Palette::teal100());
    QCOMPARE(avatars.at(1)->property("color").value<QColor>(), Palette::grey200());
    QCOMPARE(avatars.at(2)->property("color").value<QColor>(), Palette::teal100());
    QVERIFY(!shown("emptyText"));
    QVERIFY(!shown("failureView"));
    QVERIFY(shown("newUserButton"));
    QVERIFY_READABLE(m_view.get());
}

void UsersUiTest::emptyAndFailureBodies()
{
    // Set before the window opens, because opening it sends the first load.
    m_listBody = R"({"users":[]})";
    QVERIFY(showScreen(700, 800));
    QTRY_VERIFY(shown("emptyText"));
    QCOMPARE(find("emptyText")->property("text").toString(), QStringLiteral("No hay usuarios registrados"));
    QVERIFY_READABLE(m_view.get());
    QVERIFY(!shown("usersList"));

    // A slow failing load: the refresh action waits, disabled (for readers too), under the
    // spinner.
    m_listStatus = 500;
    m_listBody = R"({"error":"Base caída"})";
    // The delay keeps the request open long enough to see the spinner and check the disabled
    // button. An immediate answer could end the loading before the first poll.
    m_listDelayMs = 300;
    QVERIFY_CLICK(find("refreshButton"));
    QTRY_VERIFY(shown("loadingIndicator"));
    QVERIFY(!find("refreshButton")->isEnabled());
    QVERIFY(QAccessible::queryAccessibleInterface(find("refreshButton"))->state().disabled);
    QVERIFY(!shown("emptyText"));
    QTRY_VERIFY(shown("failureView"));
    QVERIFY(find("refreshButton")->isEnabled());
    QVERIFY(!QAccessible::queryAccessibleInterface(find("refreshButton"))->state().disabled);
    // The "error" value of the answer, "Base caída", appears after the prefix "Exception: ".
    QCOMPARE(find("failureText")->property("text").toString(), QStringLiteral("Exception: Base caída"));
    QCOMPARE(find("retryButton")->property("text").toString(), QStringLiteral("Reintentar"));
    QVERIFY_READABLE(m_view.get());
    QVERIFY(!shown("emptyText"));

    m_listStatus = 200;
    m_listDelayMs = 0;
    m_listBody = R"({"users":[{"id":"a","user_metadata":{"role":"admin"}}]})";
    QVERIFY_CLICK(find("retryButton"));
    // Three loads: the opening, the refresh and the retry. The count rises when the request
    // arrives, before its answer is shown, so the next line waits for the screen as well.
    QTRY_COMPARE(calls("list_users"), 3);
    // The failure view alone is not enough to wait for: it also goes while the retry is still
    // loading, when the list's final state is not known.
    QTRY_VERIFY(!shown("failureView") && !shown("loadingIndicator"));
    // Only an admin: an empty list, not the empty text.
    QVERIFY(!shown("emptyText"));
    QVERIFY(texts("userName").isEmpty());
}

void UsersUiTest::menuEntriesAndDialog()
{
    QVERIFY(showScreen());
    QTRY_COMPARE(texts("userName").size(), 3);
    // The section is alone in the window, so these are the cards' buttons only, and index 1 is
    // Beto. The list is not reloaded before the second use below, so the pointers stay good.
    const auto menuButtons = findAll("menuButton");
    QVERIFY_CLICK(menuButtons.at(1));
    QTRY_VERIFY(shown("deleteItem"));
    QCOMPARE(texts("editRoleItem"), QStringList{"Cambiar rol"});
    QCOMPARE(texts("editPasswordItem"), QStringList{"Cambiar contraseña"});
    // Beto is switched off: his third entry switches him on.
    QCOMPARE(texts("toggleStatusItem"), QStringList{"Habilitar"});
    QCOMPARE(texts("deleteItem"), QStringList{"Eliminar"});
    QVERIFY_READABLE(m_view.get());
    const qreal role = find("editRoleItem")->mapToScene({0, 0}).y();
    const qreal password = find("editPasswordItem")->mapToScene({0, 0}).y();
    const qreal toggle = find("toggleStatusItem")->mapToScene({0, 0}).y();
    QVERIFY(role < password && password < toggle && toggle < find("deleteItem")->mapToScene({0, 0}).y());

    QVERIFY_CLICK(find("toggleStatusItem"));
    QTRY_VERIFY(find("accountDialogTitle") && shown("accountDialogTitle"));
    QCOMPARE(find("accountDialogTitle")->property("text").toString(), QStringLiteral("Habilitar usuario"));
    QCOMPARE(find("accountDialogText")->property("text").toString(),
             QStringLiteral("¿Deseas habilitar este usuario?"));
    QCOMPARE(find("accountConfirmButton")->property("text").toString(), QStringLiteral("Habilitar"));
    QCOMPARE(find("accountCancelButton")->property("text").toString(), QStringLiteral("Cancelar"));
    // The dialog for switching an account asks only for a yes or no, so the inputs of the password
    // and role dialogs must not be seen.
    QVERIFY(!shown("newPasswordField"));
    QVERIFY(!shown("roleBox"));
    QVERIFY_READABLE(m_view.get());
    // Escape is "Cancelar": nothing is sent.
    QTest::keyClick(m_view.get(), Qt::Key_Escape);
    // The count is read only after the dialog has gone, when Escape has had its effect.
    QTRY_VERIFY(!find("accountDialogTitle") || !shown("accountDialogTitle"));
    QCOMPARE(calls("toggle_user_status"), 0);

    // The first card's password dialog, confirmed with what was typed.
    QVERIFY_CLICK(menuButtons.at(0));
    QTRY_VERIFY(find("editPasswordItem") && shown("editPasswordItem"));
    QCOMPARE(texts("toggleStatusItem"), QStringList{"Deshabilitar"});
    QVERIFY_CLICK(find("editPasswordItem"));
    QTRY_VERIFY(find("newPasswordField") && shown("newPasswordField"));
    QCOMPARE(find("accountDialogTitle")->property("text").toString(), QStringLiteral("Cambiar contraseña"));
    QCOMPARE(find("newPasswordField")->property("label").toString(), QStringLiteral("Nueva contraseña"));
    QCOMPARE(find("newPasswordField")->property("hint").toString(), QStringLiteral("Mínimo 6 caracteres"));
    QVERIFY_READABLE(m_view.get());
    // The keys go to the window, which hands them to the focused item. Typing before the field has
    // the focus would lose the first letters.
    QTRY_VERIFY(focusedWithin("newPasswordField"));
    for (const char key : QByteArray("secreto 1"))
        QTest::keyClick(m_view.get(), key);
    QVERIFY_CLICK(find("accountConfirmButton"));
    QTRY_COMPARE(calls("update_user_password"), 1);
    const QList<FakeServer::Request> &requests = m_console->fake().requests();
    // The count has just reached 1, so the search finds a request and sent can be read without a
    // check for end().
    const auto sent = std::find_if(requests.begin(), requests.end(), [](const FakeServer::Request &r) {
        return r.path.endsWith("/update_user_password");
    });
    // Compared byte for byte, so the order of the keys matters too. The space in "secreto 1" must
    // arrive unchanged.
    QCOMPARE(sent->body, QByteArray(R"({"user_id":"u-1","password":"secreto 1"})"));
    QTRY_VERIFY(!shown("newPasswordField"));
}

void UsersUiTest::createPageOverTheWindow()
{
    QVERIFY(showScreen(700, 800));
    QTRY_COMPARE(texts("userName").size(), 3);
    QVERIFY_CLICK(find("newUserButton"));
    QQuickItem *page = nullptr;
    // The assignment is repeated at each poll, so page ends up as the item that passed the check.
    // It is null while the page is not there yet.
    QTRY_VERIFY((page = find("AdminCreateUserScreen")) && page->isVisible());
    // The whole window, not only the section's place in it.
    QCOMPARE(page->width(), qreal(m_view->width()));
    QCOMPARE(page->height(), qreal(m_view->height()));
    QCOMPARE(page->mapToScene({0, 0}), QPointF(0, 0));
    QCOMPARE(find("nameField")->property("label").toString(), QStringLiteral("Nombre completo"));
    QCOMPARE(find("phoneField")->property("hint").toString(), QStringLiteral("Ej: +53-123456789"));
    QCOMPARE(find("passwordField")->property("label").toString(), QStringLiteral("Contraseña"));
    // No role has been chosen yet, so this is the description of the one the page starts with.
    QCOMPARE(find("roleDescription")->property("text").toString(),
             QStringLiteral("Encargado de entregar pedidos a los clientes"));
    QCOMPARE(find("createButton")->property("text").toString(), QStringLiteral("Crear usuario"));
    QTRY_COMPARE(focusedName(), QStringLiteral("Nombre completo"));
    QVERIFY_READABLE(m_view.get());

    // A press with empty fields shows the three messages; nothing is sent.
    QVERIFY_CLICK(find("createButton"));
    QTRY_COMPARE(find("nameField")->property("errorText").toString(),
                 QStringLiteral("El nombre es requerido"));
    QCOMPARE(find("phoneField")->property("errorText").toString(),
             QStringLiteral("El teléfono es requerido"));
    QVERIFY_READABLE(m_view.get());
    QVERIFY(AccessibilityAudit::alerts(m_view.get()).contains(QStringLiteral("El nombre es requerido")));
    QCOMPARE(calls("create_user"), 0);

    // Leaving by Escape reloads the list behind.
    const int loads = calls("list_users");
    QTest::keyClick(m_view.get(), Qt::Key_Escape);
    // Waits for the page to be gone from the item tree, not just hidden. The page pointer above
    // must not be used from here on.
    QTRY_VERIFY(!find("AdminCreateUserScreen"));
    QTRY_COMPARE(calls("list_users"), loads + 1);

    // And by the back control.
    QVERIFY_CLICK(find("newUserButton"));
    QTRY_VERIFY(find("backButton"));
    QVERIFY_CLICK(find("backButton"));
    QTRY_VERIFY(!find("AdminCreateUserScreen"));
    QTRY_COMPARE(calls("list_users"), loads + 2);
}

void UsersUiTest::keyboardReachesEveryControl()
{
    // A single card gives three Tab stops in all: the refresh action, the card and the new-user
    // button.
    m_listBody = R"({"users":[{"id":"u-1","user_metadata":{"name":"Ana"}}]})";
    QVERIFY(showScreen(700, 800));
    QTRY_COMPARE(texts("userName").size(), 1);
    QStringList reached;
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(m_view.get(), Qt::Key_Tab);
        reached << focusedName();
    }
    QCOMPARE(reached,
             (QStringList{"Actualizar", "Ana, Email: N/A, Teléfono: N/A, Rol: sin rol", "Nuevo usuario"}));

    // Enter on the card opens its menu; Enter on an entry chooses it.
    QTest::keyClick(m_view.get(), Qt::Key_Backtab);
    QTest::keyClick(m_view.get(), Qt::Key_Return);
    QTRY_VERIFY(shown("deleteItem"));
    QStringList entries;
    // The menu opens with no entry chosen: the first Down reaches the first entry and the fourth
    // the last, "Eliminar", which the Return below then chooses. An account without "is_disabled"
    // counts as enabled, hence "Deshabilitar".
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(m_view.get(), Qt::Key_Down);
        entries << focusedName();
    }
    QCOMPARE(entries, (QStringList{"Cambiar rol", "Cambiar contraseña", "Deshabilitar", "Eliminar"}));
    QTest::keyClick(m_view.get(), Qt::Key_Return);
    QTRY_VERIFY(find("accountDialogTitle") && shown("accountDialogTitle"));
    QCOMPARE(find("accountDialogTitle")->property("text").toString(), QStringLiteral("Eliminar usuario"));
    // The focus starts on the cancel button, so a second Return pressed by habit deletes nothing.
    // Confirming takes a Tab first.
    QTRY_COMPARE(focusedName(), QStringLiteral("Cancelar"));
    QTest::keyClick(m_view.get(), Qt::Key_Tab);
    QCOMPARE(focusedName(), QStringLiteral("Eliminar"));
    QTest::keyClick(m_view.get(), Qt::Key_Return);
    QTRY_COMPARE(calls("delete_user"), 1);

    // The new-user button opens the page from the keyboard too.
    QQuickItem *button = find("newUserButton");
    // Focus is set directly, so this step does not depend on where it went when the dialog closed.
    button->forceActiveFocus();
    QTest::keyClick(m_view.get(), Qt::Key_Return);
    QTRY_VERIFY(find("AdminCreateUserScreen"));
}

// A message at the bottom of the window never covers "Nuevo usuario": the button rises above the
// bar while it shows, however many lines it takes, and comes back down after it.
void UsersUiTest::newUserRisesAboveTheSnackBar()
{
    // The first load has to fail, since its error raises the message. The text is long so that it
    // wraps in a window 420 wide.
    m_listStatus = 500;
    m_listBody =
        R"({"error":"La base de datos no responde; vuelve a intentarlo en unos minutos, por favor"})";
    // showScreen() opens the section alone. This window also has the message bar, which the button
    // has to make way for.
    m_view = qmlwindow::showSectionWithSnackBar(QStringLiteral("AdminUsersListScreen"),
                                                m_console->app()->sections(), 420, 800);
    QVERIFY(m_view);
    QQuickItem *button = find("newUserButton");
    QQuickItem *bar = find("snackBar");
    QVERIFY(button && bar);
    // The lower edge in window coordinates, where y grows downwards, so a smaller value is higher
    // up.
    const auto bottomOf = [](QQuickItem *item) { return item->mapToScene({0, item->height()}).y(); };

    SnackQueue *snacks = m_console->app()->snacks();
    QTRY_VERIFY(snacks->showing());
    QVERIFY(snacks->text().startsWith(QStringLiteral("❌ Error: ")));
    QVERIFY(bar->height() > 48); // two lines at this width
    // Waits until the bar has fully faded in before its place is compared with the button's.
    QTRY_COMPARE(bar->opacity(), 1.0);
    // The gap is measured from the bar's upper edge, whatever its height: with that edge at 716,
    // the button must end at 700. The check polls because the button may still be moving.
    QTRY_COMPARE(bottomOf(button), bar->mapToScene({0, 0}).y() - 16);
    QVERIFY(qmlwindow::reach(button).isEmpty());

    snacks->dismiss();
    // With no bar the same gap is kept from the window's lower edge: 800 - 16 = 784.
    QTRY_COMPARE(bottomOf(button), 800.0 - 16);
}

// Provides main(), which creates the application object before the test object. The .moc file is
// included below because the class with Q_OBJECT is declared in this .cpp file, not in a header.
QTEST_MAIN(UsersUiTest)
#include "users_ui_test.moc"
