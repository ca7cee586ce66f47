#pragma once

#include "core/change_bus.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace vserver {

// One entry of a join's config.postgres_changes: which table, which kinds of change, and at
// most one `column=eq.value` condition.
class ChangeBinding {
public:
    // Reads an entry as a client sent it. A filter that is not a single eq condition leaves the
    // binding without a usable filter: see filterError().
    static ChangeBinding fromJson(const QJsonObject &entry);

    // The integer id that the join reply adds to the entry as sent, and change events name.
    qint64 id() const { return m_id; }

    // Why the filter cannot be used; empty when there is none or it parsed.
    const QString &filterError() const { return m_filterError; }

    bool matches(const RowChange &change) const;

private:
    QString m_event; // INSERT, UPDATE, DELETE, or empty for every kind
    QString m_schema;
    QString m_table;        // empty for every table of the schema
    QString m_filterColumn; // empty when unfiltered
    QString m_filterValue;
    QString m_filterError;
    qint64 m_id = 0;
};

} // namespace vserver
