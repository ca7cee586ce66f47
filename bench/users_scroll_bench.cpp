// Scrolling the users list: the users section in the home shell, showing 2,000 accounts (one
// card each), scrolled from top to bottom and back at a steady 1,500 px/s, against a plain
// ListView of 2,000 rows of the same height (a rectangle, a circle and four texts each) in the
// same window and run. The accounts come from a scripted backend: what is measured is drawing
// the cards, not reading them.
//
// Each frame moves the list by the time since the last one; with the basic render loop and no
// swap interval the window draws as fast as it can, so the interval between frames is the cost of
// a frame. Figures: median, 95th and 99th percentile and worst interval, and the share of frames
// over 16.7 ms (a 60 Hz budget).
// Run under Xvfb: xvfb-run -a -s "-screen 0 1600x1200x24" users_scroll_bench [seconds, default 10]

#include "app/app_settings.h"
#include "app/home_screen_state.h"
#include "app/my_app.h"
#include "app/supabase_service.h"
#include "backend/session_store.h"
#include "bench_arguments.h"
#include "list_scroll.h"
#include "support/fake_server.h"
#include "ui/qml_window.h"
#include "unpaced_frames.h"
#include "users/admin_users_list_screen.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(VeloraPlugin)

namespace {

constexpr int kAccounts = 2000;

// Staff and messengers as the demo has them: every role, one in ten switched off, some with an
// e-mail and some without a profile at all.
QByteArray accountsReply()
{
    const char *const roles[] = {"Mensajero", "Vendedor", "Despachador", "Mensajero"};
    QJsonArray users;
    for (int i = 0; i < kAccounts; ++i) {
        QJsonObject account{{"id", QStringLiteral("user-%1").arg(i)},
                            {"phone", QStringLiteral("+53-5%1").arg(i, 7, 10, QChar('0'))}};
        if (i % 3 == 0)
            account.insert("email", QStringLiteral("persona%1@velora.test").arg(i));
        if (i % 50 != 7) {
            account.insert("user_metadata", QJsonObject{{"name", QStringLiteral("Persona %1").arg(i)},
                                                        {"role", roles[i % 4]},
                                                        {"is_disabled", i % 10 == 3}});
        }
        users.append(account);
    }
    return QJsonDocument(QJsonObject{{"users", users}}).toJson(QJsonDocument::Compact);
}

// A list of the same size and length as the users list, without the cards' content.
const char *const kBaselineQml = R"(
import QtQuick
ListView {
    model: 2000
    clip: true
    spacing: 12
    topMargin: 16
    bottomMargin: 96
    delegate: Rectangle {
        required property int index
        width: ListView.view.width - 32
        x: 16
        height: 127
        radius: 12
        border.color: "#e0e0e0"
        Rectangle { x: 16; y: 16; width: 44; height: 44; radius: 22; color: "#b2dfdb" }
        Column {
            x: 76; y: 16; spacing: 4
            Text { text: "Persona " + index; font.pixelSize: 16; font.bold: true }
            Text { text: "Email: N/A"; font.pixelSize: 14 }
            Text { text: "Teléfono: +53-5" + index; font.pixelSize: 14 }
            Text { text: "Rol: Mensajero"; font.pixelSize: 14 }
        }
    }
}
)";

} // namespace

int main(int argc, char *argv[])
{
    bench::drawUnpaced();
    QApplication app(argc, argv);
    const double seconds = bench::secondsArgument(argc, argv, 1, 10);

    FakeServer backend;
    if (!backend.listen())
        return 1;
    const QByteArray accounts = accountsReply();
    backend.setHandler([&](const FakeServer::Request &request) {
        FakeServer::Reply reply{200, "{}", {{"Content-Type", "application/json"}}, 0};
        if (request.path.endsWith(QLatin1String("/list_users")))
            reply.body = accounts;
        else if (request.path.startsWith(QLatin1String("/auth/v1/user")))
            reply.body = R"({"id":"admin","email":"admin@velora.test","user_metadata":{"name":"Admin"}})";
        return reply;
    });
    SupabaseService::initialize(backend.httpUrl(), QStringLiteral("anon"),
                                std::make_unique<MemorySessionStore>(FakeServer::sessionReply("bench")));
    AppSettings settings = AppSettings::load(QStringLiteral("/nonexistent/admin.ini")).value();
    settings.backendUrl = backend.httpUrl();
    settings.functionsBaseUrl = QUrl(backend.httpUrl().toString() + QStringLiteral("/functions/v1"));
    int status = 0;
    {
        MyApp root(settings, SupabaseService::client());
        const auto view = qmlwindow::showModuleFile(QStringLiteral("app/HomeScreen.qml"), 1280, 900);
        auto *home = view ? view->rootObject()->findChild<HomeScreenState *>() : nullptr;
        if (!home)
            return 1;
        home->select(6);
        AdminUsersListScreenState *users = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                users =
                    view->rootObject()->findChild<AdminUsersListScreenState *>(QStringLiteral("usersState"));
                return users && !users->loading() && users->users()->count() == kAccounts;
            },
            30000);
        auto *list = view->rootObject()->findChild<QQuickItem *>(QStringLiteral("usersList"));
        if (!users || !list || users->users()->count() != kAccounts) {
            std::fprintf(stderr, "the users list did not load %d accounts\n", kAccounts);
            return 1;
        }
        QTest::qWait(500);
        std::printf("users list: %d cards, content %.0f px, view %.0f px, %.0f px/s for %.0f s\n", kAccounts,
                    list->property("contentHeight").toDouble(), list->height(), bench::kScrollSpeed, seconds);
        bench::report("users list", bench::scroll(view.get(), list, seconds));
        view->hide();

        QTemporaryDir dir;
        QFile qml(dir.filePath(QStringLiteral("Baseline.qml")));
        if (!qml.open(QIODevice::WriteOnly))
            return 1;
        qml.write(kBaselineQml);
        qml.close();
        const auto baseline = qmlwindow::show(QUrl::fromLocalFile(qml.fileName()), QSize(1280, 900));
        if (!baseline)
            status = 1;
        else {
            QTest::qWait(500);
            bench::report("plain list", bench::scroll(baseline.get(), baseline->rootObject(), seconds));
        }
    }
    SupabaseService::shutdown();
    return status;
}
