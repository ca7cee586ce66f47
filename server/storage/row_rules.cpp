#include "storage/row_rules.h"

#include "core/role_rights.h"
#include "storage/table_catalog.h"

namespace vserver {

namespace {

StoreError permissionDenied(const QString &table, const Access &access)
{
    return StoreError::make(access.isAnon() ? 401 : 403, QStringLiteral("42501"),
                            QStringLiteral("permission denied for table %1").arg(table));
}

StoreError policyViolation(const QString &table)
{
    return StoreError::make(
        403, QStringLiteral("42501"),
        QStringLiteral("new row violates row-level security policy for table \"%1\"").arg(table));
}

// The caller's grant for the operation on the table, or nullptr.
const TableGrant *grantFor(const QString &table, const Access &access, TableOperation operation)
{
    // The service role reaches every row of every table, as it bypasses row-level security.
    static const TableGrant everything{{}, {}, Read | Insert | Update | Delete, {}, {}};
    if (access.service)
        return &everything;
    if (access.isAnon())
        return nullptr;
    const TableGrant *grant = RoleRights::tableGrant(access.role, table);
    return grant && grant->allows(operation) ? grant : nullptr;
}

// The rows of the grant: all of them (nullopt), or the caller's own.
std::optional<RowFilter> rowsOf(const TableGrant &grant, const Access &access)
{
    if (grant.ownerColumn.isEmpty())
        return std::nullopt;
    return RowFilter::eq(grant.ownerColumn, access.userId);
}

bool keepsOwner(const TableGrant &grant, const Access &access, const QJsonObject &row, bool required)
{
    if (grant.ownerColumn.isEmpty())
        return true;
    const auto it = row.constFind(grant.ownerColumn);
    if (it == row.constEnd())
        return !required;
    return it->isString() && it->toString() == access.userId;
}

} // namespace

std::optional<RowFilter> RowRules::readScope(const QString &table, const Access &access, bool *none)
{
    const TableGrant *grant = grantFor(table, access, Read);
    *none = grant == nullptr;
    return grant ? rowsOf(*grant, access) : std::nullopt;
}

std::optional<StoreError> RowRules::checkInsert(const QString &table, const Access &access,
                                                const QList<QJsonObject> &rows, bool upsert)
{
    const TableGrant *grant = grantFor(table, access, Insert);
    if (!grant)
        return permissionDenied(table, access);
    // An upsert may change a row that exists, whoever's it is and whichever columns: only a
    // grant that may change any column of every row may make one.
    if (upsert &&
        (!grant->allows(Update) || !grant->ownerColumn.isEmpty() || !grant->updatableColumns.isEmpty()))
        return permissionDenied(table, access);
    for (const QJsonObject &row : rows) {
        if (!keepsOwner(*grant, access, row, true))
            return policyViolation(table);
    }
    return std::nullopt;
}

std::optional<RowFilter> RowRules::updateScope(const QString &table, const Access &access,
                                               const QJsonObject &patch, std::optional<StoreError> *error)
{
    *error = std::nullopt;
    const TableGrant *grant = grantFor(table, access, Update);
    if (!grant) {
        *error = permissionDenied(table, access);
        return std::nullopt;
    }
    if (!grant->updatableColumns.isEmpty()) {
        for (auto it = patch.begin(); it != patch.end(); ++it) {
            if (!grant->updatableColumns.contains(it.key())) {
                *error = permissionDenied(table, access);
                return std::nullopt;
            }
        }
    }
    if (!keepsOwner(*grant, access, patch, false)) {
        *error = policyViolation(table);
        return std::nullopt;
    }
    return rowsOf(*grant, access);
}

std::optional<RowFilter> RowRules::deleteScope(const QString &table, const Access &access,
                                               std::optional<StoreError> *error)
{
    *error = std::nullopt;
    const TableGrant *grant = grantFor(table, access, Delete);
    if (!grant) {
        *error = permissionDenied(table, access);
        return std::nullopt;
    }
    return rowsOf(*grant, access);
}

bool RowRules::maySee(const Access &access, const RowChange &change)
{
    if (!TableCatalog::instance().table(change.table))
        return false;
    const TableGrant *grant = grantFor(change.table, access, Read);
    if (!grant)
        return false;
    if (grant->ownerColumn.isEmpty())
        return true;
    // A deleted row's event carries its key alone, which does not say whose it was.
    const QJsonObject &row = change.type == QLatin1String("DELETE") ? change.oldRecord : change.record;
    return row.value(grant->ownerColumn).toString() == access.userId;
}

} // namespace vserver
