#pragma once

#include "storage/store_error.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <optional>

namespace vserver {

// timestamptz values as text. An instant is kept as microseconds since 1970 UTC; SQLite stores
// it as fixed-width UTC text ("2024-03-05 10:00:00.123456") so that text order is time order.
class TimestampText {
public:
    // ISO 8601 with 'T' or a blank, an optional fraction and Z, ±HH, ±HHMM or ±HH:MM. A text
    // without a zone is UTC, as in a database whose time zone is UTC. Fails with 22007 (syntax)
    // or 22008 (a field out of range), worded as PostgreSQL words them.
    static std::optional<qint64> parse(QStringView text, StoreError *error);

    // "2024-03-05 10:00:00.123456": how SQLite stores an instant.
    static QString storageText(qint64 usecs);
    // "2024-03-05 10:00:00.123456+00": how an instant is handed to PostgreSQL.
    static QString postgresText(qint64 usecs);
    // Appends the JSON string PostgreSQL writes for a stored instant:
    // "2024-03-05T10:00:00.123456+00:00", trailing zeros of the fraction trimmed.
    static void appendJsonFromStorage(QByteArray &out, QByteArrayView storage);
    static QByteArray jsonText(qint64 usecs);
};

} // namespace vserver
