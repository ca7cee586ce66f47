// Screenshots of the users section inside the home shell, at 1280 and 700 wide: against
// velora-server with the demo market, the list, a card's menu, each dialog, the create page
// empty, refused and filled, its success message, and the failure view once signed out; then,
// against a scripted backend, the spinner, the empty text and a creation under way. Run under a
// real X server (scripts/users_screenshots does, with Xvfb). Usage: users_screenshots OUTPUT_DIR

#include "app/home_screen_state.h"
#include "app/my_app.h"
#include "app/snack_queue.h"
#include "support/fake_server.h"
#include "support/test_settings.h"
#include "ui/section_screenshots.h"
#include "users/admin_create_user_screen.h"
#include "users/admin_users_list_screen.h"

#include <QApplication>
#include <QFile>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VeloraPlugin)

namespace {

// The home shell with the application's snack bar above it and above its dialogs, as the window
// shows them.
class Shell {
public:
    explicit Shell(const QDir &out)
        : m_out(out)
    {
    }

    bool show(int section)
    {
        const QString path = m_qmlDir.filePath(QStringLiteral("Shell.qml"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write("import QtQuick\nimport Velora\nItem {\n"
                   "    HomeScreen { anchors.fill: parent }\n"
                   "    SnackBar { anchors.left: parent.left; anchors.right: parent.right;"
                   " anchors.bottom: parent.bottom }\n}\n");
        file.close();
        m_view = SignedInConsole::showView(QSize(1280, 900), QUrl::fromLocalFile(path));
        if (!m_view)
            return false;
        auto *home = m_view->rootObject()->findChild<HomeScreenState *>();
        if (!home)
            return false;
        home->select(section);
        return QTest::qWaitFor([&] { return state() != nullptr; }, 10000);
    }

    AdminUsersListScreenState *state() const
    {
        return m_view->rootObject()->findChild<AdminUsersListScreenState *>(QStringLiteral("usersState"));
    }
    AdminCreateUserScreenState *page() const
    {
        return m_view->contentItem()->findChild<AdminCreateUserScreenState *>(
            QStringLiteral("createUserState"));
    }
    QObject *screen() const
    {
        return m_view->rootObject()->findChild<QObject *>(QStringLiteral("AdminUsersListScreen"));
    }

    bool settled() const
    {
        return QTest::qWaitFor([&] { return !state()->loading(); }, 30000);
    }

    void resize(int width, int height)
    {
        m_view->resize(width, height);
        QTest::qWait(200);
    }

    bool save(const QString &name) { return screenshots::save(*m_view, m_out.filePath(name)); }

    bool saveBoth(const QString &stem)
    {
        bool ok = save(stem + QStringLiteral("_1280.png"));
        resize(700, 1000);
        ok &= save(stem + QStringLiteral("_700.png"));
        resize(1280, 900);
        return ok;
    }

    void openCreatePage()
    {
        QMetaObject::invokeMethod(screen(), "openCreatePage");
        QTest::qWait(200);
    }
    void closeCreatePage()
    {
        QMetaObject::invokeMethod(screen(), "closeCreatePage");
        QTest::qWait(200);
    }

    void openFirstMenu()
    {
        QList<QQuickItem *> buttons;
        collect(m_view->contentItem(), QStringLiteral("menuButton"), buttons);
        std::sort(buttons.begin(), buttons.end(), [](QQuickItem *a, QQuickItem *b) {
            return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
        });
        if (!buttons.isEmpty()) {
            QQuickItem *button = buttons.first();
            const QPointF centre = button->mapToScene({button->width() / 2, button->height() / 2});
            QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, centre.toPoint());
        }
        QTest::qWait(300);
    }
    void closeMenu()
    {
        QList<QQuickItem *> buttons;
        collect(m_view->contentItem(), QStringLiteral("menuButton"), buttons);
        for (QQuickItem *button : buttons) {
            for (QObject *menu : button->findChildren<QObject *>(QStringLiteral("userMenu")))
                QMetaObject::invokeMethod(menu, "close");
        }
        QTest::qWait(400);
    }

    bool waitForSnack(const QString &startsWith, int settleMs = 300)
    {
        const bool ok = QTest::qWaitFor(
            [&] { return MyApp::instance()->snacks()->text().startsWith(startsWith); }, 15000);
        QTest::qWait(settleMs);
        return ok;
    }

    // What shows now, without waiting for anything to settle.
    bool saveNow(const QString &name) { return screenshots::save(*m_view, m_out.filePath(name), 0); }

private:
    static void collect(QQuickItem *item, const QString &name, QList<QQuickItem *> &found)
    {
        if (item->objectName() == name)
            found.append(item);
        for (QQuickItem *child : item->childItems())
            collect(child, name, found);
    }

    QDir m_out;
    QTemporaryDir m_qmlDir;
    std::unique_ptr<QQuickView> m_view;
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
    bool ok = shell.saveBoth(QStringLiteral("users_list"));

    shell.openFirstMenu();
    ok &= shell.save(QStringLiteral("users_menu_1280.png"));
    shell.closeMenu();

    // Each dialog, on the first card; the disabled account's on its own card.
    const UserAccount first = users.users()->accountAt(0);
    users.editUserRole(first.id(), first.role());
    ok &= shell.saveBoth(QStringLiteral("users_dialog_role"));
    users.dialog()->dismiss();
    users.editUserPassword(first.id());
    users.dialog()->setPassword(QStringLiteral("clave-nueva"));
    ok &= shell.saveBoth(QStringLiteral("users_dialog_password"));
    users.dialog()->dismiss();
    users.toggleUserStatus(first.id(), first.isDisabled());
    ok &= shell.save(QStringLiteral("users_dialog_toggle_1280.png"));
    users.dialog()->dismiss();
    for (int row = 0; row < users.users()->count(); ++row) {
        const UserAccount account = users.users()->accountAt(row);
        if (account.isDisabled()) {
            users.toggleUserStatus(account.id(), true);
            ok &= shell.save(QStringLiteral("users_dialog_enable_1280.png"));
            users.dialog()->dismiss();
            break;
        }
    }
    users.deleteUser(first.id());
    ok &= shell.saveBoth(QStringLiteral("users_dialog_delete"));
    users.dialog()->dismiss();

    // The create page: empty, refused, filled, then its success message over it.
    shell.openCreatePage();
    ok &= shell.saveBoth(QStringLiteral("users_create"));
    AdminCreateUserScreenState *page = shell.page();
    if (!page)
        return false;
    page->setName(QStringLiteral("Al"));
    page->setPhone(QStringLiteral("+53 5551234"));
    page->createUser();
    ok &= shell.saveBoth(QStringLiteral("users_create_refused"));
    page->setName(QStringLiteral("Lucía Fernández"));
    page->setPhone(QStringLiteral("+53-55512345"));
    page->setPassword(QStringLiteral("clave-lucia"));
    page->chooseRole(2);
    ok &= shell.saveBoth(QStringLiteral("users_create_filled"));
    page->createUser();
    // The page closes half a second after the message appears: caught over the page.
    ok &= shell.waitForSnack(QStringLiteral("✅ Usuario"), 200);
    ok &= shell.saveNow(QStringLiteral("users_create_success_1280.png"));
    ok &= QTest::qWaitFor([&] { return shell.page() == nullptr; }, 3000);
    shell.closeCreatePage();
    ok &= shell.settled();

    // Signed out behind the section's back: the next load fails.
    QObject context;
    bool signedOut = false;
    demo.console.root()->client()->signOut(&context, [&](const Result<void> &) { signedOut = true; });
    ok &= QTest::qWaitFor([&] { return signedOut; }, 10000);
    QTest::qWait(2500); // the success message leaves
    users.fetchUsers();
    ok &= shell.settled();
    ok &= shell.waitForSnack(QStringLiteral("❌ Error: "));
    ok &= shell.saveBoth(QStringLiteral("users_failure"));
    return ok;
}

// A backend that takes its time over the list, or has no accounts at all.
bool scriptedBackend(const QDir &out)
{
    FakeServer fake;
    if (!fake.listen())
        return false;
    QByteArray users = R"({"users":[]})";
    int delayMs = 60000;
    fake.setHandler([&](const FakeServer::Request &request) {
        FakeServer::Reply reply{200, "{}", {{"Content-Type", "application/json"}}, 0};
        if (request.path.endsWith(QLatin1String("/list_users"))) {
            reply.body = users;
            reply.delayMs = delayMs;
        } else if (request.path.endsWith(QLatin1String("/create_user"))) {
            reply.status = 201;
            reply.delayMs = 60000;
        } else if (request.path.startsWith(QLatin1String("/auth/v1/user"))) {
            reply.body = R"({"id":"u","email":"admin@velora.demo","user_metadata":{"name":"Administrador"}})";
        }
        return reply;
    });
    SupabaseService::initialize(fake.httpUrl(), QStringLiteral("anon"),
                                std::make_unique<MemorySessionStore>(FakeServer::sessionReply("t1")));
    bool ok = true;
    {
        MyApp root(testsettings::forBackend(fake.httpUrl()), SupabaseService::client());
        Shell shell(out);
        if (!shell.show(usersSection))
            return false;
        ok &= shell.saveBoth(QStringLiteral("users_loading"));

        delayMs = 0;
        shell.state()->fetchUsers();
        ok &= shell.settled();
        ok &= shell.saveBoth(QStringLiteral("users_empty"));

        shell.openCreatePage();
        AdminCreateUserScreenState *page = shell.page();
        if (!page)
            return false;
        page->setName(QStringLiteral("Lucía Fernández"));
        page->setPhone(QStringLiteral("+53-55512345"));
        page->setPassword(QStringLiteral("clave-lucia"));
        page->createUser();
        ok &= shell.saveBoth(QStringLiteral("users_create_creating"));
    }
    SupabaseService::shutdown();
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const auto out = screenshots::outputDir(argc, argv);
    if (!out)
        return 2;
    bool ok = demoMarket(*out);
    ok &= scriptedBackend(*out);
    return ok ? 0 : 1;
}
