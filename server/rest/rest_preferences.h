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
    bool singleObject = false;   // from the Accept header (RequestedMedia): the one row as an object

    static RestPreferences parse(const QByteArray &header);
};

// What the "Accept" header of a /rest/v1 request asks for: the rows as an array (the default), or
// the one row as an object (application/vnd.pgrst.object+json, as the client library's .single()
// sends it). The first media range that names either decides; parameters are ignored.
struct RequestedMedia {
    bool singleObject = false;

    static RequestedMedia parse(const QByteArray &header);
};

// The rows a "Range: first-last" header asks for ("first-" is open-ended).
struct RequestedRange {
    qint64 first = 0;
    std::optional<qint64> last; // none: open-ended
    bool given = false;

    static RequestedRange parse(const QByteArray &header);
};

} // namespace vserver
