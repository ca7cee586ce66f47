/*
 * Bridges the change bus and PostgreSQL's LISTEN/NOTIFY in both directions. A change made here
 * leaves through accountChangedHere and send. One made elsewhere enters through onNotification and
 * receiveAccountChange, which does not emit accountChangedHere, so it is not sent round again.
 */
#include "core/account_change_relay.h"

#include "core/velora_server.h"

namespace vserver {

namespace {

const QString kChannel = QStringLiteral("velora_account_changes");

} // namespace

AccountChangeRelay::AccountChangeRelay(ServerContext &ctx, QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
{
}

bool AccountChangeRelay::start(QString *error)
{
    QSqlDriver *driver = m_ctx.db->handle().driver();
    if (!driver->hasFeature(QSqlDriver::EventNotifications)) {
        *error = QStringLiteral("the database driver cannot deliver notifications");
        return false;
    }
    connect(driver, &QSqlDriver::notification, this, &AccountChangeRelay::onNotification);
    if (!driver->subscribeToNotification(kChannel)) {
        *error = QStringLiteral("cannot LISTEN for account changes");
        return false;
    }
    // Connected last, so a relay that failed to start sends nothing.
    connect(&m_ctx.changes, &ChangeBus::accountChangedHere, this, &AccountChangeRelay::send);
    return true;
}

void AccountChangeRelay::send(const QString &userId)
{
    // pg_notify takes bound parameters, which the NOTIFY statement does not. A failure is only
    // logged, as this server's own listeners heard of the change before it was sent.
    const SqlResult result = m_ctx.db->exec(QStringLiteral("SELECT pg_notify(?, ?)"), {kChannel, userId});
    if (!result.ok)
        qWarning("account changes: cannot tell the other servers: %s", qPrintable(result.error));
}

void AccountChangeRelay::onNotification(const QString &name, QSqlDriver::NotificationSource source,
                                        const QVariant &payload)
{
    // This server's own changes reached its bus when it made them.
    if (name != kChannel || source == QSqlDriver::SelfSource)
        return;
    const QString userId = payload.toString();
    if (!userId.isEmpty())
        m_ctx.changes.receiveAccountChange(userId);
}

} // namespace vserver
