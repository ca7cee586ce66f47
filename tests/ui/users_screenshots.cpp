// Screenshots of the users section inside the home shell, at 1280 and 700 wide: against
// velora-server with the demo market, the list, a card's menu, each dialog, the create page
// empty, refused and filled, its success message, and the failure view once signed out; then,
// against a scripted backend, the spinner, the empty text and a creation under way. Run under a
// real X server (scripts/users_screenshots does, with Xvfb). Usage: users_screenshots OUTPUT_DIR

#include "app/my_app.h"
#include "common/snack_queue.h"
#include "ui/qml_window.h"
#include "ui/scripted_console.h"
#include "ui/section_screenshots.h"
#include "users/admin_create_user_screen.h"
#include "users/admin_users_list_screen.h"

#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <cstdio>
#include <optional>

Q_IMPORT_QML_PLUGIN(VeloraPlugin)

namespace {

// The users section in the home shell.
class Shell : public screenshots::SectionShell<AdminUsersListScreenState> {
public:
    explicit Shell(const QDir &out)
        : m_out(out)
    {
    }

    bool show(int section) { return open(m_out, section, QStringLiteral("usersState")); }

    AdminCreateUserScreenState *page() const
    {
        return view().contentItem()->findChild<AdminCreateUserScreenState *>(
            QStringLiteral("createUserState"));
    }
    QObject *screen() const { return shots->find(QStringLiteral("AdminUsersListScreen")); }

    bool openCreatePage()
    {
        QMetaObject::invokeMethod(screen(), "openCreatePage");
        return QTest::qWaitFor([&] { return page() != nullptr; }, 3000);
    }
    bool closeCreatePage()
    {
        QMetaObject::invokeMethod(screen(), "closeCreatePage");
        return QTest::qWaitFor([&] { return page() == nullptr; }, 3000);
    }

    bool openFirstMenu()
    {
        QList<QQuickItem *> buttons = menuButtons();
        qmlwindow::sortTopToBottom(buttons);
        if (buttons.isEmpty())
            return false;
        if (const QString refused = qmlwindow::click(buttons.first()); !refused.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(refused));
            return false;
        }
        return QTest::qWaitFor([&] { return menuOpen(); }, 3000);
    }
    bool closeMenu()
    {
        for (QQuickItem *button : menuButtons()) {
            for (QObject *menu : button->findChildren<QObject *>(QStringLiteral("userMenu")))
                QMetaObject::invokeMethod(menu, "close");
        }
        return QTest::qWaitFor([&] { return !menuShown(); }, 3000);
    }

    // Until the message bar has gone, faded out.
    bool waitForNoSnack()
    {
        return QTest::qWaitFor([] { return !MyApp::instance()->snacks()->showing(); }, 15000) &&
               windowrest::wait(view());
    }

private:
    // The cards' menu buttons (the title bar has one of that name too), those the list shows.
    QList<QQuickItem *> menuButtons() const
    {
        QList<QQuickItem *> buttons =
            qmlwindow::itemsNamed(qobject_cast<QQuickItem *>(screen()), QStringLiteral("menuButton"));
        buttons.removeIf([](QQuickItem *button) { return !button->isVisible(); });
        return buttons;
    }
    QList<QObject *> menus() const
    {
        QList<QObject *> found;
        for (QQuickItem *button : menuButtons())
            found << button->findChildren<QObject *>(QStringLiteral("userMenu"));
        return found;
    }
    bool menuOpen() const
    {
        const QList<QObject *> all = menus();
        return std::any_of(all.begin(), all.end(),
                           [](QObject *menu) { return menu->property("opened").toBool(); });
    }
    bool menuShown() const
    {
        const QList<QObject *> all = menus();
        return std::any_of(all.begin(), all.end(),
                           [](QObject *menu) { return menu->property("visible").toBool(); });
    }

    QDir m_out;
};

constexpr int usersSection = 6;

bool demoMarket(const QDir &out)
{
    screenshots::DemoConsole demo;
    if (!demo.start())
        return false;
    Shell shell(out);
    if (!shell.show(usersSection) || !shell.settled())
        return false;
    AdminUsersListScreenState &users = *shell.state();
    if (users.users()->count() == 0)
        return false;
    bool ok = shell.shots->saveBoth(QStringLiteral("users_list"));

    ok &= shell.openFirstMenu();
    ok &= shell.shots->save(QStringLiteral("users_menu_1280.png"));
    ok &= shell.closeMenu();

    // Each dialog, on the first card; the disabled account's on its own card.
    const UserAccount first = users.users()->accountAt(0);
    users.editUserRole(first.id(), first.role());
    ok &= shell.shots->saveBoth(QStringLiteral("users_dialog_role"));
    users.dialog()->dismiss();
    users.editUserPassword(first.id());
    users.dialog()->setPassword(QStringLiteral("clave-nueva"));
    ok &= shell.shots->saveBoth(QStringLiteral("users_dialog_password"));
    users.dialog()->dismiss();
    users.toggleUserStatus(first.id(), first.isDisabled());
    ok &= shell.shots->save(QStringLiteral("users_dialog_toggle_1280.png"));
    users.dialog()->dismiss();
    for (int row = 0; row < users.users()->count(); ++row) {
        const UserAccount account = users.users()->accountAt(row);
        if (account.isDisabled()) {
            users.toggleUserStatus(account.id(), true);
            ok &= shell.shots->save(QStringLiteral("users_dialog_enable_1280.png"));
            users.dialog()->dismiss();
            break;
        }
    }
    users.deleteUser(first.id());
    ok &= shell.shots->saveBoth(QStringLiteral("users_dialog_delete"));
    users.dialog()->dismiss();

    // The create page: empty, refused, filled, then its success message over it.
    ok &= shell.openCreatePage();
    ok &= shell.shots->saveBoth(QStringLiteral("users_create"));
    AdminCreateUserScreenState *page = shell.page();
    if (!page)
        return false;
    page->setName(QStringLiteral("Al"));
    page->setPhone(QStringLiteral("+53 5551234"));
    page->createUser();
    ok &= shell.shots->saveBoth(QStringLiteral("users_create_refused"));
    page->setName(QStringLiteral("Lucía Fernández"));
    page->setPhone(QStringLiteral("+53-55512345"));
    page->setPassword(QStringLiteral("clave-lucia"));
    page->chooseRole(2);
    ok &= shell.shots->saveBoth(QStringLiteral("users_create_filled"));
    page->createUser();
    // The page closes half a second after the message appears: caught over the page.
    ok &= shell.shots->waitForSnack(QStringLiteral("✅ Usuario"));
    ok &= shell.shots->saveNow(QStringLiteral("users_create_success_1280.png"));
    ok &= QTest::qWaitFor([&] { return shell.page() == nullptr; }, 3000);
    ok &= shell.closeCreatePage();
    ok &= shell.settled();

    // Signed out behind the section's back: the next load fails.
    QObject context;
    bool signedOut = false;
    demo.console.root()->client()->signOut(&context, [&](const Result<void> &) { signedOut = true; });
    ok &= QTest::qWaitFor([&] { return signedOut; }, 10000);
    ok &= shell.waitForNoSnack(); // the success message leaves
    users.fetchUsers();
    ok &= shell.settled();
    ok &= shell.shots->waitForSnack(QStringLiteral("❌ Error: "));
    ok &= shell.shots->saveBoth(QStringLiteral("users_failure"));
    return ok;
}

// A backend that takes its time over the list, or has no accounts at all.
bool scriptedBackend(const QDir &out)
{
    QByteArray users = R"({"users":[]})";
    int delayMs = 60000;
    ScriptedConsole backend;
    if (!backend.start([&](const FakeServer::Request &request) {
            FakeServer::Reply reply{200, "{}", {{"Content-Type", "application/json"}}, 0};
            if (request.path.endsWith(QLatin1String("/list_users"))) {
                reply.body = users;
                reply.delayMs = delayMs;
            } else if (request.path.endsWith(QLatin1String("/create_user"))) {
                reply.status = 201;
                reply.delayMs = 60000;
            } else if (request.path.startsWith(QLatin1String("/auth/v1/user"))) {
                reply.body =
                    R"({"id":"u","email":"admin@velora.demo","user_metadata":{"name":"Administrador"}})";
            }
            return reply;
        }))
        return false;
    Shell shell(out);
    if (!shell.show(usersSection))
        return false;
    bool ok = shell.shots->saveBoth(QStringLiteral("users_loading"));

    delayMs = 0;
    shell.state()->fetchUsers();
    ok &= shell.settled();
    ok &= shell.shots->saveBoth(QStringLiteral("users_empty"));

    ok &= shell.openCreatePage();
    AdminCreateUserScreenState *page = shell.page();
    if (!page)
        return false;
    page->setName(QStringLiteral("Lucía Fernández"));
    page->setPhone(QStringLiteral("+53-55512345"));
    page->setPassword(QStringLiteral("clave-lucia"));
    page->createUser();
    ok &= shell.shots->saveBoth(QStringLiteral("users_create_creating"));
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    return screenshots::run(argc, argv, [](const QDir &out) {
        bool ok = demoMarket(out);
        ok &= scriptedBackend(out);
        return ok;
    });
}
