#pragma once

#include "core/database.h"

#include <QString>
#include <QStringList>

namespace vserver {

// The DDL of the catalogue's tables for one dialect. Every statement is idempotent, so the
// schema is made on the first start and left as it is (with its data) on later ones.
class TableSchema {
public:
    static QStringList statements(Database::Dialect dialect);
    static bool create(Database &db, QString *error);
};

} // namespace vserver
