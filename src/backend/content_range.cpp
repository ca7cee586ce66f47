/*
 * Cuts the header at its slash and the left side at its dash, so a part that is not a non-negative
 * number stays unset without spoiling the others.
 */
#include "backend/content_range.h"

#include <QList>

namespace {

std::optional<qint64> number(const QByteArray &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok && value >= 0 ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

ContentRange ContentRange::parse(const QByteArray &header)
{
    ContentRange range;
    const qsizetype slash = header.indexOf('/');
    if (slash < 0)
        return range;
    range.total = number(header.mid(slash + 1));
    const QList<QByteArray> bounds = header.left(slash).split('-');
    if (bounds.size() == 2) {
        range.first = number(bounds[0]);
        range.last = number(bounds[1]);
    }
    return range;
}
