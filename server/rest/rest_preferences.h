#pragma once

#include <QByteArray>
#include <optional>

namespace vserver {

// The "Prefer" header of a /rest/v1 request: comma-separated tokens, unknown ones ignored.
struct RestPreferences {
    enum class Return { Minimal, Representation, HeadersOnly };
    enum class Resolution { None, MergeDuplicates, IgnoreDuplicates };

    Return returning = Return::Minimal;
    Resolution resolution = Resolution::None;
    bool count = false;          // count=exact, planned or estimated: all are counted exactly
    bool missingDefault = false; // missing=default

    static RestPreferences parse(const QByteArray &header);
};

// The rows a "Range: first-last" header asks for ("first-" is open-ended).
struct RequestedRange {
    qint64 first = 0;
    std::optional<qint64> last; // none: open-ended
    bool given = false;

    static RequestedRange parse(const QByteArray &header);
};

} // namespace vserver
