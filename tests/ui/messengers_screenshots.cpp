// Screenshots of the two messenger sections inside the home shell, against velora-server with the
// demo market. Status reports: the list at 1280 and at 700 wide (chip row scrolled to its end),
// the spinner, one chip chosen, a chip without reports, and the empty table. Notifications: the
// form at 1280, "Específico" filled in at 700, the field checks, the busy button and the type list
// open. Run under a real X server (scripts/screenshots does, with Xvfb).
// Usage: messengers_screenshots OUTPUT_DIR

#include "app/home_screen_state.h"
#include "app/my_app.h"
#include "ui/section_screenshots.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// When a QML module is linked statically, the linker can drop its plugin class unless something
// refers to it; this macro makes that reference.
Q_IMPORT_QML_PLUGIN(VeloraPlugin)

namespace {

// Both numbers go to home->select() as plain ints, so they must keep in step with the shell's own
// numbering of its sections.
constexpr int kSendNotifications = 4;
constexpr int kMessengerStatus = 5;

// Looks the object up afresh on each poll, since a section's state may not exist yet right after
// select(). Gives null if it is still missing or busy after 30 seconds. A misspelt busyProperty
// reads as an invalid QVariant, which counts as not busy.
QObject *waitForState(QQuickView &view, const char *name, const char *busyProperty)
{
    QObject *state = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            state = view.rootObject()->findChild<QObject *>(QString::fromLatin1(name));
            return state && !state->property(busyProperty).toBool();
        },
        30000);
    // The result of the wait is dropped, so a timeout that found the state but left it busy has to
    // be caught here.
    return state && !state->property(busyProperty).toBool() ? state : nullptr;
}

QQuickItem *item(QQuickView &view, const char *name)
{
    return view.rootObject()->findChild<QQuickItem *>(QString::fromLatin1(name));
}

} // namespace

int main(int argc, char *argv[])
{
    return screenshots::run(argc, argv, [](const QDir &out) {
        screenshots::DemoConsole demo;
        if (!demo.start(QSize(1280, 900)))
            return false;
        QQuickView &view = *demo.view;
        screenshots::Shots shots(view, out);
        HomeScreenState *home = SignedInConsole::home(view);
        if (!home)
            return false;

        // Status reports.
        home->select(kMessengerStatus);
        QObject *status = waitForState(view, "messengerStatusState", "loading");
        if (!status)
            return false;
        // A failed picture clears ok without ending the run: unlike &&, &= evaluates its right
        // side, so the later pictures are still taken.
        bool ok = shots.save(QStringLiteral("messenger_status_1280.png"));
        // Nothing waits between starting this read and the picture, or the spinner could already
        // be gone.
        QMetaObject::invokeMethod(status, "fetchMessengersStatus");
        ok &= shots.saveNow(QStringLiteral("messenger_status_loading_1280.png"));
        status = waitForState(view, "messengerStatusState", "loading");

        ok &= shots.resize(700, 1000);
        if (QQuickItem *chips = item(view, "filterChips")) {
            // The furthest scroll position is the content's width less the visible width: 900 of
            // chips in a row of 660 gives 240. Where the chips all fit the difference is negative,
            // and qMax holds the row at 0.
            const qreal end = chips->property("contentWidth").toReal() - chips->width();
            chips->setProperty("contentX", qMax<qreal>(0, end));
        }
        ok &= shots.save(QStringLiteral("messenger_status_700.png"));

        ok &= shots.resize(1280, 900);
        QMetaObject::invokeMethod(status, "chooseFilter", Q_ARG(QString, QStringLiteral("ocupado")));
        ok &= shots.save(QStringLiteral("messenger_status_ocupado_1280.png"));

        // No report in one state, then none at all.
        auto &db = *demo.server.server().context().db;
        // The rows are deleted behind the page's back, so it has to fetch again before the picture
        // can show the change.
        db.exec(QStringLiteral("DELETE FROM messenger_status_history WHERE status = 'en_descanso'"));
        QMetaObject::invokeMethod(status, "chooseFilter", Q_ARG(QString, QStringLiteral("en_descanso")));
        QMetaObject::invokeMethod(status, "fetchMessengersStatus");
        status = waitForState(view, "messengerStatusState", "loading");
        ok &= shots.save(QStringLiteral("messenger_status_no_match_1280.png"));
        // The "en_descanso" chip stays chosen here; with no rows at all the page shows its text
        // for an empty table, not the one for a state without reports.
        db.exec(QStringLiteral("DELETE FROM messenger_status_history"));
        QMetaObject::invokeMethod(status, "fetchMessengersStatus");
        status = waitForState(view, "messengerStatusState", "loading");
        ok &= shots.resize(700, 1000);
        ok &= shots.save(QStringLiteral("messenger_status_empty_700.png"));

        // Notifications.
        ok &= shots.resize(1280, 900);
        home->select(kSendNotifications);
        QObject *notify = waitForState(view, "sendNotificationsState", "loadingMessengers");
        if (!notify)
            return false;
        ok &= shots.save(QStringLiteral("send_notifications_1280.png"));

        // With neither a messenger nor a message given, sending stops at the checks and both of
        // their texts appear.
        QMetaObject::invokeMethod(notify, "chooseRecipient", Q_ARG(QString, QStringLiteral("especifico")));
        QMetaObject::invokeMethod(notify, "sendNotification");
        ok &= shots.save(QStringLiteral("send_notifications_checks_1280.png"));

        // A fresh visit: the form filled in for one messenger, without the checks' messages.
        ok &= shots.resize(700, 1100);
        // The QPointer turns null once the first visit's state is destroyed. Without waiting for
        // that, the search by name could find the old object, still carrying its check messages.
        const QPointer<QObject> previous = notify;
        home->select(kMessengerStatus);
        home->select(kSendNotifications);
        (void)QTest::qWaitFor([&] { return previous.isNull(); }, 10000);
        notify = waitForState(view, "sendNotificationsState", "loadingMessengers");
        if (!notify)
            return false;
        QMetaObject::invokeMethod(notify, "chooseRecipient", Q_ARG(QString, QStringLiteral("especifico")));
        QMetaObject::invokeMethod(notify, "chooseMessenger", Q_ARG(int, 0));
        notify->setProperty("message", QStringLiteral("Nuevo pedido disponible en la zona norte"));
        notify->setProperty("orderText", QStringLiteral("ORDER-12345"));
        QMetaObject::invokeMethod(notify, "chooseType", Q_ARG(QString, QStringLiteral("order_assigned")));
        QMetaObject::invokeMethod(notify, "choosePriority", Q_ARG(int, 3));
        ok &= shots.save(QStringLiteral("send_notifications_especifico_700.png"));
        QMetaObject::invokeMethod(notify, "sendNotification");
        ok &= shots.saveNow(QStringLiteral("send_notifications_sending_700.png"));
        (void)QTest::qWaitFor([&] { return !notify->property("sending").toBool(); }, 30000);

        ok &= shots.resize(1280, 900);
        if (QQuickItem *types = item(view, "typeChoice")) {
            // Key presses go to the item with active focus, so the type list must hold it before
            // Space can open it.
            QMetaObject::invokeMethod(types, "forceActiveFocus");
            QTest::keyClick(&view, Qt::Key_Space);
        }
        ok &= shots.save(QStringLiteral("send_notifications_types_1280.png"));
        return ok;
    });
}
