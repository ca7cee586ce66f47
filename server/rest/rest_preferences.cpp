/*
 * Turns three request headers, Prefer, Accept and Range, into plain structs. Each parser starts
 * from its struct's defaults and changes only what it recognises, so an empty, unknown or
 * malformed header yields the defaults instead of an error. The parsers do not depend on one
 * another and can run in any order.
 */
#include "rest/rest_preferences.h"

#include <QList>
#include <QRegularExpression>
#include <QString>

namespace vserver {

RestPreferences RestPreferences::parse(const QByteArray &header)
{
    RestPreferences p;
    const QList<QByteArray> tokens = header.split(',');
    // A later token overrides an earlier one of the same kind: "return=minimal,
    // return=representation" ends as Representation.
    for (const QByteArray &raw : tokens) {
        const QByteArray token = raw.trimmed().toLower();
        if (token == "return=representation")
            p.returning = Return::Representation;
        else if (token == "return=headers-only")
            p.returning = Return::HeadersOnly;
        else if (token == "return=minimal")
            p.returning = Return::Minimal;
        else if (token == "count=exact" || token == "count=planned" || token == "count=estimated")
            p.count = true;
        else if (token == "resolution=merge-duplicates")
            p.resolution = Resolution::MergeDuplicates;
        else if (token == "resolution=ignore-duplicates")
            p.resolution = Resolution::IgnoreDuplicates;
        else if (token == "missing=default")
            p.missingDefault = true;
    }
    return p;
}

RequestedMedia RequestedMedia::parse(const QByteArray &header)
{
    RequestedMedia media;
    const QList<QByteArray> ranges = header.split(',');
    for (const QByteArray &range : ranges) {
        const qsizetype parameters = range.indexOf(';');
        const QByteArray type = (parameters < 0 ? range : range.left(parameters)).trimmed().toLower();
        if (type == "application/vnd.pgrst.object+json" || type == "application/vnd.pgrst.object") {
            media.singleObject = true;
            return media;
        }
        // Plain JSON or a wildcard listed first settles on the array, even if the object type
        // follows; q weights play no part, being cut off with the parameters.
        if (type == "application/json" || type == "application/*" || type == "*/*")
            return media;
    }
    return media;
}

RequestedRange RequestedRange::parse(const QByteArray &header)
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*(?:items=)?([0-9]+)-([0-9]*)\\s*$"));
    RequestedRange range;
    const QRegularExpressionMatch m = pattern.match(QString::fromLatin1(header));
    if (!m.hasMatch())
        return range;
    bool ok = false;
    range.first = m.captured(1).toLongLong(&ok);
    if (!ok)
        return RequestedRange();
    if (!m.captured(2).isEmpty()) {
        range.last = m.captured(2).toLongLong(&ok);
        // A bound too large for qint64 voids the whole range; the fresh object drops the first row
        // already stored.
        if (!ok)
            return RequestedRange();
    }
    range.given = true;
    return range;
}

} // namespace vserver
