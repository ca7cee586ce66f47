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
    enum class Kind {
        Anon,      // no user token
        Staff,     // the admin and the staff roles: the console's users
        Messenger, // a courier: its own notifications, deliveries and reports
        Nobody,    // signed in, with no role that reaches any table
        Service,   // the service-role key: server-side programs, above every account
    };
    Kind kind = Kind::Anon;
    QString userId;

    static Access anon() { return {}; }
    static Access service() { return {Kind::Service, {}}; }
    bool reachesEveryRow() const { return kind == Kind::Staff || kind == Kind::Service; }
};

// The row-level rules of the market's tables, as a real deployment would set them on its
// database: staff read and write every table; a messenger reads the rows addressed to it, may
// change a few columns of them and may add rows of its own where the table says so; everybody
// else reads nothing and writes nothing. The rules themselves are data, in row_rules.cpp.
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
    static std::optional<StoreError> checkDelete(const QString &table, const Access &access);

    // Whether a change of a row may reach a change feed joined with these rights.
    static bool maySee(const Access &access, const RowChange &change);
};

} // namespace vserver
