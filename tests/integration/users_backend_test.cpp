#include "common/palette.h"
#include "integration/users_fixture.h"
#include "users/admin_create_user_screen.h"

#include <QSignalSpy>
#include <QTest>

// The users section against velora-server: what it lists, an account created from the create
// page and then changed, switched off and on, given a new password and deleted from the list's
// dialogs, each change checked where it matters (the list read again, a sign-in), and what a
// signed-in member of staff without rights is told.
class UsersBackendTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listsEveryAccountButTheAdmins();
    void createdMessengerIsListed();
    void accountChangedFromItsDialogs();
    void staffWithoutRightsIsRefused();

private:
    static int rowOf(AdminUsersListScreenState &list, const QString &id)
    {
        for (int row = 0; row < list.users()->count(); ++row) {
            if (list.users()->accountAt(row).id() == id)
                return row;
        }
        return -1;
    }
    static std::optional<UserAccount> shown(AdminUsersListScreenState &list, const QString &id)
    {
        const int row = rowOf(list, id);
        return row < 0 ? std::nullopt : std::optional<UserAccount>(list.users()->accountAt(row));
    }
    // Confirms the open dialog and waits for the action's message and the reload it starts.
    bool confirmAndReload(AdminUsersListScreenState &list, const QString &message)
    {
        const qsizetype before = fixture->snacks->messages().size();
        QSignalSpy reloaded(&list, &AdminUsersListScreenState::accountsChanged);
        list.dialog()->confirm();
        return fixture->snacks->waitFor(int(before) + 1) &&
               fixture->snacks->texts().value(before) == message &&
               (reloaded.size() > 0 || reloaded.wait(10000)) && !list.loading();
    }

    std::unique_ptr<UsersFixture> fixture;
};

void UsersBackendTest::init()
{
    fixture = std::make_unique<UsersFixture>();
    QVERIFY(fixture->start());
}

void UsersBackendTest::cleanup()
{
    fixture.reset();
}

void UsersBackendTest::listsEveryAccountButTheAdmins()
{
    const QString seller = fixture->createAccount({}, "+5350000001", "secreto-1",
                                                  {{"name", "Vera Vendedora"}, {"role", "Vendedor"}});
    // A profile that only calls itself admin is still not listed, whatever its rights.
    fixture->createAccount({}, "+5350000002", "secreto-2", {{"name", "Otro Admin"}, {"role", "admin"}});
    const QString bare = fixture->createAccount("bare@velora.test", {}, "secreto-3", {});
    QVERIFY(!seller.isEmpty() && !bare.isEmpty());

    auto list = fixture->openList();
    QVERIFY(list->failureText().isEmpty());
    QVERIFY(list->hasAccounts());
    QCOMPARE(list->users()->count(), 2);
    const auto vera = shown(*list, seller);
    QVERIFY(vera);
    QCOMPARE(vera->name(), QStringLiteral("Vera Vendedora"));
    QCOMPARE(vera->phone(), QStringLiteral("+5350000001"));
    QCOMPARE(vera->email(), QStringLiteral("N/A"));
    const auto nobody = shown(*list, bare);
    QVERIFY(nobody);
    QCOMPARE(nobody->name(), QStringLiteral("Sin nombre"));
    QCOMPARE(nobody->role(), QStringLiteral("sin rol"));
    QCOMPARE(nobody->phone(), QStringLiteral("N/A"));
    QVERIFY(!nobody->isDisabled());
    QVERIFY(fixture->snacks->texts().isEmpty());
}

void UsersBackendTest::createdMessengerIsListed()
{
    // Only the administrator so far: an empty list, not "No hay usuarios registrados".
    auto list = fixture->openList();
    QVERIFY(list->hasAccounts());
    QCOMPARE(list->users()->count(), 0);

    AdminCreateUserScreenState page;
    page.setContext(fixture->context());
    QSignalSpy finished(&page, &AdminCreateUserScreenState::finished);
    page.setName(QStringLiteral("  Marta Mensajera "));
    page.setPhone(QStringLiteral("+53-55512345"));
    page.setPassword(QStringLiteral(" clave-marta "));
    page.createUser();
    QVERIFY(page.creating());
    QVERIFY(finished.wait(15000));
    QVERIFY(!page.creating());
    QCOMPARE(fixture->snacks->texts(),
             QStringList{QStringLiteral("✅ Usuario \"Mensajero\" creado exitosamente")});
    QCOMPARE(fixture->snacks->messages().first().background, Palette::green());
    QCOMPARE(fixture->snacks->messages().first().durationMs, 2000);
    QVERIFY(page.name().isEmpty() && page.phone().isEmpty() && page.password().isEmpty());

    list->createPageClosed();
    QTRY_VERIFY_WITH_TIMEOUT(!list->loading() && list->users()->count() == 1, 10000);
    const UserAccount marta = list->users()->accountAt(0);
    // Blanks at both ends went; the phone kept its dash; the password is the trimmed one.
    QCOMPARE(marta.name(), QStringLiteral("Marta Mensajera"));
    QCOMPARE(marta.phone(), QStringLiteral("+53-55512345"));
    QCOMPARE(marta.role(), QStringLiteral("Mensajero"));
    QVERIFY(!marta.isDisabled());
    QCOMPARE(fixture->signInByPhone("+53-55512345", "clave-marta"), 200);
}

void UsersBackendTest::accountChangedFromItsDialogs()
{
    const QString phone = QStringLiteral("+5355500011");
    const QString id = fixture->createAccount(
        {}, phone, "primera-clave", {{"name", "Pablo"}, {"role", "Mensajero"}, {"is_disabled", false}});
    QVERIFY(!id.isEmpty());
    auto list = fixture->openList();
    QVERIFY(shown(*list, id));

    // A new role: the drop-down opens on the role shown.
    list->editUserRole(id, QStringLiteral("Mensajero"));
    QVERIFY(list->dialog()->isOpen());
    QCOMPARE(list->dialog()->title(), QStringLiteral("Cambiar rol del usuario"));
    QCOMPARE(list->dialog()->roleIndex(), 0);
    list->dialog()->chooseRole(2);
    QVERIFY(confirmAndReload(*list, QStringLiteral("✅ Rol actualizado a Despachador")));
    QCOMPARE(shown(*list, id)->role(), QStringLiteral("Despachador"));

    // Switched off: the card says so, and the person can no longer sign in.
    list->toggleUserStatus(id, false);
    QCOMPARE(list->dialog()->title(), QStringLiteral("Deshabilitar usuario"));
    QVERIFY(confirmAndReload(*list, QStringLiteral("✅ Usuario deshabilitado")));
    QVERIFY(shown(*list, id)->isDisabled());
    QCOMPARE(fixture->signInByPhone(phone, "primera-clave"), 400);

    list->toggleUserStatus(id, true);
    QCOMPARE(list->dialog()->title(), QStringLiteral("Habilitar usuario"));
    QVERIFY(confirmAndReload(*list, QStringLiteral("✅ Usuario habilitado")));
    QVERIFY(!shown(*list, id)->isDisabled());
    QCOMPARE(fixture->signInByPhone(phone, "primera-clave"), 200);

    // A new password, sent exactly as typed, blanks included; the list is not read again.
    list->editUserPassword(id);
    list->dialog()->setPassword(QStringLiteral(" nueva "));
    QSignalSpy reloaded(list.get(), &AdminUsersListScreenState::loadingChanged);
    list->dialog()->confirm();
    QVERIFY(!list->dialog()->isOpen());
    QVERIFY(fixture->snacks->waitFor(4));
    QCOMPARE(fixture->snacks->texts().last(), QStringLiteral("✅ Contraseña actualizada"));
    QCOMPARE(reloaded.size(), 0);
    QCOMPARE(fixture->signInByPhone(phone, " nueva "), 200);
    QCOMPARE(fixture->signInByPhone(phone, "primera-clave"), 400);

    list->deleteUser(id);
    QCOMPARE(list->dialog()->confirmText(), QStringLiteral("Eliminar"));
    QVERIFY(confirmAndReload(*list, QStringLiteral("✅ Usuario eliminado")));
    QVERIFY(!shown(*list, id));
    QCOMPARE(fixture->signInByPhone(phone, " nueva "), 400);

    for (const auto &message : fixture->snacks->messages())
        QCOMPARE(message.background, Palette::green());
}

void UsersBackendTest::staffWithoutRightsIsRefused()
{
    // Signed in as a seller: the backend refuses every account function.
    QVERIFY(!fixture
                 ->createAccount("vendedor@velora.test", {}, "secreto-vendedor",
                                 {{"name", "Vico"}, {"role", "Vendedor"}})
                 .isEmpty());
    QVERIFY(fixture->signIn("vendedor@velora.test", "secreto-vendedor"));

    auto list = fixture->openList();
    const QString refused = QStringLiteral("Exception: No tienes permisos de administrador");
    QCOMPARE(list->failureText(), refused);
    QCOMPARE(fixture->snacks->texts(), QStringList{QStringLiteral("❌ Error: ") + refused});
    QCOMPARE(fixture->snacks->messages().first().background, Palette::red());

    AdminCreateUserScreenState page;
    page.setContext(fixture->context());
    page.setName(QStringLiteral("Nadie"));
    page.setPhone(QStringLiteral("55512345"));
    page.setPassword(QStringLiteral("secreto"));
    page.createUser();
    QVERIFY(fixture->snacks->waitFor(2));
    QCOMPARE(fixture->snacks->texts().last(),
             QStringLiteral("❌ Error: Exception: No tienes permisos para crear usuarios."));
    // The form keeps what was typed.
    QCOMPARE(page.name(), QStringLiteral("Nadie"));
    QCOMPARE(page.password(), QStringLiteral("secreto"));
    QVERIFY(!page.creating());
}

QTEST_MAIN(UsersBackendTest)
#include "users_backend_test.moc"
