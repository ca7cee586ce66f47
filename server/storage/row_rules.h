#pragma once

#include "core/change_bus.h"
#include "storage/store_error.h"
#include "storage/table_query.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace vserver {

// Whose rights a request to the tables carries.
struct Access {
    QString userId;       // empty: no user token
    QString role;         // the account's app_metadata.role (RoleRights); empty: none
    bool service = false; // the service-role key: server-side programs, above every account

    static Access anon() { return {}; }
    static Access serviceRole() { return {{}, {}, true}; }
    bool isAnon() const { return userId.isEmpty(); }
};

// The row-level rules of the market's tables, as a real deployment would set them on its
// database: what the caller's role may do with each table (RoleRights), on every row or on the
// rows of its own; a caller without a grant reads nothing and writes nothing.
//
// Refusals answer as PostgREST does: 401 42501 for an anonymous writer, 403 42501 for a signed-in
// one. Rows a caller may not see are simply not there: a read finds none, an update or delete
// leaves them alone.
class RowRules {
public:
    // The condition a read or write of `table` adds for the caller: nullopt when it reaches
    // every row. *none is set when it reaches no row at all.
    static std::optional<RowFilter> readScope(const QString &table, const Access &access, bool *none);

    static std::optional<StoreError> checkInsert(const QString &table, const Access &access,
                                                 const QList<QJsonObject> &rows, bool upsert);
    // The scope of the rows the caller may update; *error is set when it may not update at all.
    static std::optional<RowFilter> updateScope(const QString &table, const Access &access,
                                                const QJsonObject &patch, std::optional<StoreError> *error);
    // The scope of the rows the caller may delete; *error is set when it may not delete at all.
    static std::optional<RowFilter> deleteScope(const QString &table, const Access &access,
                                                std::optional<StoreError> *error);

    // Whether a change of a row may reach a change feed joined with these rights.
    static bool maySee(const Access &access, const RowChange &change);
};

} // namespace vserver
