/*
 * Turns the rows touched by a write into history lines, by comparing each row before and after.
 * linesFor() has a branch per followed table and starts each line from line(), which fills in the
 * order, the kind and the actor. Account names come from nameOf(), which keeps what it finds for
 * the life of the object, so a later rename does not show in lines from the same instance. Nothing
 * is stored here: the caller gets the lines and writes them.
 */
#include "storage/order_history.h"

#include "auth/account_store.h"

namespace vserver {

namespace {

const QString kOrders = QStringLiteral("orders_velora");
const QString kDeliveries = QStringLiteral("delivery_orders");
const QString kNotifications = QStringLiteral("notifications");
const QString kOfferType = QStringLiteral("order_assigned");

// A missing column reads as undefined, which does not equal null in a comparison. Folding both
// into null keeps a column that is absent on one side and null on the other from passing for a
// change.
QJsonValue textOrNull(const QJsonValue &value)
{
    return value.isString() ? value : QJsonValue(QJsonValue::Null);
}

QJsonValue field(const std::optional<QJsonObject> &row, const char *column)
{
    return row ? textOrNull(row->value(QLatin1String(column))) : QJsonValue(QJsonValue::Null);
}

} // namespace

OrderHistory::OrderHistory(Database &db, QString actorId)
    : m_db(db)
    , m_actorId(std::move(actorId))
{
}

// These are the tables linesFor() has a branch for; the two lists have to change together, as a
// table without a branch yields no lines.
bool OrderHistory::follows(const TableDef &table)
{
    return table.name == kOrders || table.name == kDeliveries || table.name == kNotifications;
}

QJsonValue OrderHistory::nameOf(const QString &accountId)
{
    if (accountId.isEmpty())
        return QJsonValue::Null;
    const auto known = m_names.constFind(accountId);
    if (known != m_names.constEnd())
        return *known;
    QJsonValue name = QJsonValue::Null;
    if (const std::optional<Account> account = AccountStore(m_db).findById(accountId)) {
        // The name the account was given (app_metadata), never its profile's: every account may
        // rewrite its own user_metadata, and a line must not name whoever it claims to be.
        const QStringList candidates{account->appMetadata.value(QLatin1String("name")).toString(),
                                     account->email, account->phone};
        // The first non-empty candidate wins: with no name but an e-mail and a phone, the line
        // shows the e-mail.
        for (const QString &candidate : candidates) {
            if (!candidate.isEmpty()) {
                name = candidate;
                break;
            }
        }
    }
    // A null result is kept as well, so an unknown account is looked up only once.
    m_names.insert(accountId, name);
    return name;
}

QJsonObject OrderHistory::line(const QString &orderId, const QString &kind) const
{
    // Without an actor the keys stay in the line with null values, so every line has the same base
    // columns.
    return QJsonObject{
        {QStringLiteral("order_id"), orderId},
        {QStringLiteral("kind"), kind},
        {QStringLiteral("actor_id"), m_actorId.isEmpty() ? QJsonValue() : QJsonValue(m_actorId)},
        {QStringLiteral("actor_name"), m_actorName}};
}

QList<QJsonObject> OrderHistory::linesFor(const TableDef &table, const QList<RowChange> &changes)
{
    // Looked up at the first call, not in the constructor. The flag is needed because null is a
    // valid name and cannot mean "not looked up yet".
    if (!m_actorNamed) {
        m_actorName = nameOf(m_actorId);
        m_actorNamed = true;
    }
    QList<QJsonObject> lines;
    const auto statusLine = [&](const QString &orderId, const char *kind, const RowChange &change) {
        QJsonObject out = line(orderId, QLatin1String(kind));
        out.insert(QStringLiteral("from_status"), field(change.before, "status"));
        out.insert(QStringLiteral("to_status"), textOrNull(change.after.value(QLatin1String("status"))));
        return out;
    };

    if (table.name == kOrders) {
        for (const RowChange &change : changes) {
            // A new order has no before and so leaves a line with a null from_status; an update
            // that keeps the status leaves none.
            if (change.before && field(change.before, "status") == textOrNull(change.after.value("status")))
                continue;
            lines << statusLine(change.after.value(QLatin1String("id")).toString(), "status", change);
        }
    } else if (table.name == kDeliveries) {
        for (const RowChange &change : changes) {
            const QString orderId = change.after.value(QLatin1String("id")).toString();
            const QJsonValue messenger = textOrNull(change.after.value(QLatin1String("messenger_id")));
            // A new delivery tells of its messenger; a changed one of a new messenger, then of a new status.
            if (change.before ? field(change.before, "messenger_id") != messenger : !messenger.isNull()) {
                // Taking the messenger off counts as an assignment too: from m1 to null, both
                // messenger_id and messenger_name are null, since nameOf() gives null for an empty
                // id.
                QJsonObject assigned = line(orderId, QStringLiteral("assignment"));
                assigned.insert(QStringLiteral("messenger_id"), messenger);
                assigned.insert(QStringLiteral("messenger_name"), nameOf(messenger.toString()));
                lines << assigned;
            }
            // The status a new delivery starts with leaves no line.
            if (change.before && field(change.before, "status") != textOrNull(change.after.value("status")))
                lines << statusLine(orderId, "delivery", change);
        }
    } else if (table.name == kNotifications) {
        // One offer per order, however many messengers it reached; naming the messenger when it
        // reached one.
        QList<QString> orders;
        // The hash has no dependable order, so the list beside it keeps the orders as they first
        // appeared.
        QHash<QString, QStringList> recipients;
        for (const RowChange &change : changes) {
            const QJsonValue orderId = change.after.value(QLatin1String("order_id"));
            // Only newly made notifications count as offers; a later update of one, whatever it
            // changes, is passed over.
            if (change.before || change.after.value(QLatin1String("type")).toString() != kOfferType ||
                !orderId.isString())
                continue;
            if (!recipients.contains(orderId.toString()))
                orders << orderId.toString();
            // A missing messenger id is added as an empty string, so it still counts as a
            // recipient.
            recipients[orderId.toString()] << change.after.value(QLatin1String("messenger_id")).toString();
        }
        for (const QString &orderId : orders) {
            const QStringList &reached = recipients.value(orderId);
            QJsonObject offered = line(orderId, QStringLiteral("offer"));
            // Rows for o1 to m1 and m2 give one line with a null messenger; a single row to m1
            // names m1.
            const bool one = reached.size() == 1 && !reached.first().isEmpty();
            offered.insert(QStringLiteral("messenger_id"), one ? QJsonValue(reached.first()) : QJsonValue());
            offered.insert(QStringLiteral("messenger_name"), one ? nameOf(reached.first()) : QJsonValue());
            lines << offered;
        }
    }
    return lines;
}

} // namespace vserver
