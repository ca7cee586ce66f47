#include "storage/row_rules.h"

#include "storage/table_catalog.h"

namespace vserver {

namespace {

// What a messenger may do with a table; tables not listed are closed to messengers. Staff read
// and write every table of the catalogue; anonymous callers and other accounts none.
struct MessengerRule {
    const char *table;
    const char *ownerColumn; // the account id of the messenger a row belongs to
    bool readsOwn;
    const char *changesOwn; // comma-separated columns it may set on its own rows
    bool addsOwn;
};

constexpr MessengerRule kMessengerRules[] = {
    // table                     owner column    reads  may change            may add
    {"delivery_orders", "messenger_id", true, "status,updated_at", false},
    {"notifications", "messenger_id", true, "", false},
    {"messenger_status_history", "messenger_id", false, "", true},
};

const MessengerRule *messengerRule(const QString &table)
{
    for (const MessengerRule &rule : kMessengerRules) {
        if (table == QLatin1String(rule.table))
            return &rule;
    }
    return nullptr;
}

StoreError permissionDenied(const QString &table, const Access &access)
{
    return StoreError::make(access.kind == Access::Kind::Anon ? 401 : 403, QStringLiteral("42501"),
                            QStringLiteral("permission denied for table %1").arg(table));
}

StoreError policyViolation(const QString &table)
{
    return StoreError::make(
        403, QStringLiteral("42501"),
        QStringLiteral("new row violates row-level security policy for table \"%1\"").arg(table));
}

RowFilter ownRows(const MessengerRule &rule, const Access &access)
{
    return RowFilter::eq(QString::fromLatin1(rule.ownerColumn), access.userId);
}

} // namespace

std::optional<RowFilter> RowRules::readScope(const QString &table, const Access &access, bool *none)
{
    *none = false;
    if (access.reachesEveryRow())
        return std::nullopt;
    const MessengerRule *rule = messengerRule(table);
    if (access.kind != Access::Kind::Messenger || !rule || !rule->readsOwn) {
        *none = true;
        return std::nullopt;
    }
    return ownRows(*rule, access);
}

std::optional<StoreError> RowRules::checkInsert(const QString &table, const Access &access,
                                                const QList<QJsonObject> &rows, bool upsert)
{
    if (access.reachesEveryRow())
        return std::nullopt;
    const MessengerRule *rule = messengerRule(table);
    // An upsert may update a row, which a messenger may never do where it may add.
    if (access.kind != Access::Kind::Messenger || !rule || !rule->addsOwn || upsert)
        return permissionDenied(table, access);
    for (const QJsonObject &row : rows) {
        const QJsonValue owner = row.value(QLatin1String(rule->ownerColumn));
        if (!owner.isString() || owner.toString() != access.userId)
            return policyViolation(table);
    }
    return std::nullopt;
}

std::optional<RowFilter> RowRules::updateScope(const QString &table, const Access &access,
                                               const QJsonObject &patch, std::optional<StoreError> *error)
{
    *error = std::nullopt;
    if (access.reachesEveryRow())
        return std::nullopt;
    const MessengerRule *rule = messengerRule(table);
    const QStringList allowed =
        rule ? QString::fromLatin1(rule->changesOwn).split(QLatin1Char(','), Qt::SkipEmptyParts)
             : QStringList();
    if (access.kind != Access::Kind::Messenger || allowed.isEmpty()) {
        *error = permissionDenied(table, access);
        return std::nullopt;
    }
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        if (!allowed.contains(it.key())) {
            *error = permissionDenied(table, access);
            return std::nullopt;
        }
    }
    return ownRows(*rule, access);
}

std::optional<StoreError> RowRules::checkDelete(const QString &table, const Access &access)
{
    if (access.reachesEveryRow())
        return std::nullopt;
    return permissionDenied(table, access);
}

bool RowRules::maySee(const Access &access, const RowChange &change)
{
    if (access.reachesEveryRow())
        return TableCatalog::instance().table(change.table) != nullptr;
    const MessengerRule *rule = messengerRule(change.table);
    if (access.kind != Access::Kind::Messenger || !rule || !rule->readsOwn)
        return false;
    // A deleted row's event carries its key alone, which does not say whose it was.
    const QJsonObject &row = change.type == QLatin1String("DELETE") ? change.oldRecord : change.record;
    return row.value(QLatin1String(rule->ownerColumn)).toString() == access.userId &&
           !access.userId.isEmpty();
}

} // namespace vserver
