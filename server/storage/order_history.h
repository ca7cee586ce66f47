#pragma once

#include "core/database.h"
#include "storage/table_catalog.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace vserver {

// The history of the market's orders, one line per event: a change of an order's status (its
// creation too), a change of its delivery's status or messenger, and an offer of it to the
// messengers (a notification of type "order_assigned" naming the order). Each line says when,
// who (the account that made the write, and its name then; none for the server itself and the
// holders of the service-role key) and what: the statuses before and after, the messenger and
// its name then.
//
// TableStore writes the lines in the same transaction as the change they tell of, whoever makes
// it: a change refused or rolled back leaves none. A hosted project's database writes the same
// lines from triggers (deploy/supabase/migrations), so a row of either reads alike.
class OrderHistory {
public:
    static inline const QString table = QStringLiteral("order_history");

    // One row a write touched: as it was (none for a row the write made) and as it is now.
    struct RowChange {
        std::optional<QJsonObject> before;
        QJsonObject after;
    };

    // The lines are told on `db`, the writer's connection, where the account names are read.
    OrderHistory(Database &db, QString actorId);

    // Whether writes to the table leave lines.
    static bool follows(const TableDef &table);

    // The lines that the write of these rows to the table leaves, in the order of the rows.
    QList<QJsonObject> linesFor(const TableDef &table, const QList<RowChange> &changes);

private:
    QJsonObject line(const QString &orderId, const QString &kind) const;
    // The account's name as its creator gave it (app_metadata "name"), else its e-mail or phone;
    // null for no account.
    QJsonValue nameOf(const QString &accountId);

    Database &m_db;
    QString m_actorId;
    QJsonValue m_actorName;
    bool m_actorNamed = false;
    QHash<QString, QJsonValue> m_names;
};

} // namespace vserver
