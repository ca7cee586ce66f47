#pragma once

#include <QByteArray>
#include <optional>

// PostgREST's Content-Range reply header: "0-24/3573458", "0-999/*", "*/0", "*/*".
struct ContentRange {
    std::optional<qint64> first;
    std::optional<qint64> last;
    std::optional<qint64> total; // known only when a count was asked for

    // An absent or unreadable header gives an empty range with an unknown total.
    static ContentRange parse(const QByteArray &header);
};
