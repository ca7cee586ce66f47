/*
 * Parses ISO 8601 text by hand into a microsecond count and writes instants back as local text.
 * parse() passes one TextCursor through readDate, readTimeOfDay and readZone in that order, each
 * starting where the previous one stopped, and refuses text with anything left over. A zone's
 * offset is subtracted during parsing, so the field getters need only arithmetic on the stored
 * clock; instantMicros() brings in the local time zone when the text had none.
 */
#include "iso_date_time.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <chrono>
#include <cstdlib>

namespace {

constexpr qint64 microsPerMilli = 1000;
constexpr qint64 microsPerSecond = 1000 * microsPerMilli;
constexpr qint64 microsPerDay = 86400 * microsPerSecond;
// Julian day number of 1970-01-01.
constexpr qint64 epochJulianDay = 2440588;

// Rounds down where plain division rounds toward zero, which matters before 1970: -1 microsecond
// belongs to day -1, not day 0, and floorMod then places it at 86399999999 within that day.
qint64 floorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

qint64 floorMod(qint64 a, qint64 b)
{
    return a - floorDiv(a, b) * b;
}

std::chrono::year_month_day civilDate(qint64 clockMicros)
{
    using namespace std::chrono;
    return year_month_day{sys_days{days{floorDiv(clockMicros, microsPerDay)}}};
}

// Reads forward through a text it does not own, so the text must outlive the cursor. A take or
// number that fails leaves the position unchanged, which lets callers try one alternative after
// another.
class TextCursor {
public:
    explicit TextCursor(QStringView text)
        : m_text(text)
    {
    }

    bool atEnd() const { return m_pos >= m_text.size(); }
    bool digitAhead() const { return !atEnd() && isDigit(m_text[m_pos]); }

    bool take(QChar c)
    {
        if (atEnd() || m_text[m_pos] != c)
            return false;
        ++m_pos;
        return true;
    }

    // The sign of a '+' or '-' at the cursor, taking it; 0 when there is none.
    int takeSign()
    {
        if (take(u'+'))
            return 1;
        if (take(u'-'))
            return -1;
        return 0;
    }

    qsizetype digitRun() const
    {
        qsizetype n = 0;
        while (m_pos + n < m_text.size() && isDigit(m_text[m_pos + n]))
            ++n;
        return n;
    }

    // Exactly count digits as a number.
    std::optional<int> number(qsizetype count)
    {
        // More digits than asked for are fine; the rest stay for the next call, which is how
        // "1422" reads as 14 and then 22 without a colon.
        if (digitRun() < count)
            return std::nullopt;
        int value = 0;
        for (qsizetype i = 0; i < count; ++i)
            value = value * 10 + (m_text[m_pos++].unicode() - u'0');
        return value;
    }

    // A decimal fraction of any length as microseconds; digits past the sixth are dropped.
    std::optional<int> fractionMicros()
    {
        const qsizetype run = digitRun();
        if (run == 0)
            return std::nullopt;
        int micros = 0;
        // Pads short fractions with zeros on the right, so ".5" gives 500000, while ".123456789"
        // gives 123456. The cursor then skips the whole run, including the dropped digits.
        for (qsizetype i = 0; i < 6; ++i)
            micros = micros * 10 + (i < run ? m_text[m_pos + i].unicode() - u'0' : 0);
        m_pos += run;
        return micros;
    }

private:
    // ASCII digits only, because number() subtracts '0' from the code; digits of other scripts
    // would give wrong values.
    static bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

    QStringView m_text;
    qsizetype m_pos = 0;
};

struct CivilDate {
    int year = 0;
    int month = 0;
    int day = 0;
};

// YYYY-MM-DD (four to six year digits), YYYYMMDD, or ±YYYYYY-MM-DD.
std::optional<CivilDate> readDate(TextCursor &cursor)
{
    CivilDate date;
    const int sign = cursor.takeSign();
    const qsizetype run = cursor.digitRun();
    // Eight digits without a sign can only be the compact form, and the run length already
    // guarantees that the three reads succeed.
    if (sign == 0 && run == 8) {
        date.year = *cursor.number(4);
        date.month = *cursor.number(2);
        date.day = *cursor.number(2);
        return date;
    }
    // A signed year needs exactly six digits, an unsigned one four to six. Ranges of month and day
    // are left to parse().
    if ((sign != 0 && run != 6) || run < 4 || run > 6)
        return std::nullopt;
    date.year = *cursor.number(run) * (sign < 0 ? -1 : 1);
    if (!cursor.take(u'-'))
        return std::nullopt;
    const auto month = cursor.number(2);
    if (!month || !cursor.take(u'-'))
        return std::nullopt;
    const auto day = cursor.number(2);
    if (!day)
        return std::nullopt;
    date.month = *month;
    date.day = *day;
    return date;
}

// HH, HH:MM, HH:MM:SS or HH:MM:SS.fraction (colons optional), as microseconds of the day.
std::optional<qint64> readTimeOfDay(TextCursor &cursor)
{
    const auto hour = cursor.number(2);
    if (!hour || *hour > 23)
        return std::nullopt;
    int minute = 0;
    int second = 0;
    int micros = 0;
    // Either a colon or a further digit announces minutes, so "14" ends here with zero minutes,
    // while "14:" is refused because the colon was taken and no number follows.
    if (cursor.take(u':') || cursor.digitAhead()) {
        const auto m = cursor.number(2);
        if (!m || *m > 59)
            return std::nullopt;
        minute = *m;
        if (cursor.take(u':') || cursor.digitAhead()) {
            const auto s = cursor.number(2);
            if (!s || *s > 59)
                return std::nullopt;
            second = *s;
            if (cursor.take(u'.') || cursor.take(u',')) {
                const auto fraction = cursor.fractionMicros();
                if (!fraction)
                    return std::nullopt;
                micros = *fraction;
            }
        }
    }
    return ((qint64(*hour) * 60 + minute) * 60 + second) * microsPerSecond + micros;
}

// Z, or ±HH, ±HH:MM, ±HH:MM:SS (colons optional), as the offset east of UTC in microseconds.
std::optional<qint64> readZone(TextCursor &cursor)
{
    if (cursor.take(u'Z') || cursor.take(u'z'))
        return 0;
    const int sign = cursor.takeSign();
    if (sign == 0)
        return std::nullopt;
    const auto hours = cursor.number(2);
    if (!hours || *hours > 23)
        return std::nullopt;
    int minutes = 0;
    int seconds = 0;
    if (cursor.take(u':') || cursor.digitAhead()) {
        const auto m = cursor.number(2);
        if (!m || *m > 59)
            return std::nullopt;
        minutes = *m;
        if (cursor.take(u':') || cursor.digitAhead()) {
            const auto s = cursor.number(2);
            if (!s || *s > 59)
                return std::nullopt;
            seconds = *s;
        }
    }
    // The sign covers the whole offset, minutes and seconds included: "-03:30" is -12600 seconds,
    // not -3 hours plus 30 minutes.
    return sign * ((qint64(*hours) * 60 + minutes) * 60 + seconds) * microsPerSecond;
}

} // namespace

std::optional<IsoDateTime> IsoDateTime::parse(QStringView text)
{
    namespace chrono = std::chrono;
    TextCursor cursor(text);
    const auto date = readDate(cursor);
    if (!date)
        return std::nullopt;
    const chrono::year_month_day ymd{chrono::year{date->year}, chrono::month{unsigned(date->month)},
                                     chrono::day{unsigned(date->day)}};
    // readDate checked only digit counts, so month 13 or 30 February is caught here, before the
    // conversion to days.
    if (!ymd.ok())
        return std::nullopt;
    qint64 clock = qint64(chrono::sys_days{ymd}.time_since_epoch().count()) * microsPerDay;
    // A date alone stands for midnight, without a zone.
    if (cursor.atEnd())
        return IsoDateTime(clock, false);

    if (!cursor.take(u'T') && !cursor.take(u't') && !cursor.take(u' '))
        return std::nullopt;
    const auto timeOfDay = readTimeOfDay(cursor);
    if (!timeOfDay)
        return std::nullopt;
    clock += *timeOfDay;
    if (cursor.atEnd())
        return IsoDateTime(clock, false);

    // One blank before the zone is optional. If nothing follows it, readZone fails, so a trailing
    // blank makes the text invalid.
    cursor.take(u' ');
    const auto offset = readZone(cursor);
    if (!offset || !cursor.atEnd())
        return std::nullopt;
    // The offset counts east of UTC, so subtracting it gives the UTC clock: 14:22+05:30 is stored
    // as 08:52.
    return IsoDateTime(clock - *offset, true);
}

QString IsoDateTime::localText(qint64 instantMicros)
{
    // QDateTime holds milliseconds only, so the instant is rounded down here and the remaining 0
    // to 999 microseconds are appended below as three more digits: .123 followed by 456.
    const QDateTime local =
        QDateTime::fromMSecsSinceEpoch(floorDiv(instantMicros, microsPerMilli), Qt::LocalTime);
    const QDate date = local.date();
    const QTime time = local.time();
    QString text = QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d.%03d", date.year(), date.month(),
                                     date.day(), time.hour(), time.minute(), time.second(), time.msec());
    const int micros = int(floorMod(instantMicros, microsPerMilli));
    if (micros != 0)
        text += QString::asprintf("%03d", micros);
    // The offset of that very instant, so that the hour repeated when clocks go back still names
    // the instant it came from.
    const int offset = local.offsetFromUtc();
    const int magnitude = std::abs(offset);
    text += QString::asprintf("%c%02d:%02d", offset < 0 ? '-' : '+', magnitude / 3600, magnitude / 60 % 60);
    // Offsets of local mean time before standard zones had seconds; dropping them would move the instant.
    if (magnitude % 60 != 0)
        text += QString::asprintf(":%02d", magnitude % 60);
    return text;
}

qint64 IsoDateTime::nowMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

qint64 IsoDateTime::instantMicros() const
{
    // With a zone the clock is already UTC, so it is the instant itself.
    if (m_hasZone)
        return m_clockMicros;
    // QDateTime resolves the local offset for this date and time of day. The day count is moved to
    // Julian days for QDate, and the microseconds below a millisecond bypass QDateTime and are
    // added back afterwards.
    const qint64 days = floorDiv(m_clockMicros, microsPerDay);
    const qint64 ofDay = floorMod(m_clockMicros, microsPerDay);
    const QDateTime local(QDate::fromJulianDay(days + epochJulianDay),
                          QTime::fromMSecsSinceStartOfDay(int(ofDay / microsPerMilli)), Qt::LocalTime);
    return local.toMSecsSinceEpoch() * microsPerMilli + ofDay % microsPerMilli;
}

int IsoDateTime::year() const
{
    return int(civilDate(m_clockMicros).year());
}

int IsoDateTime::month() const
{
    return int(unsigned(civilDate(m_clockMicros).month()));
}

int IsoDateTime::day() const
{
    return int(unsigned(civilDate(m_clockMicros).day()));
}

int IsoDateTime::hour() const
{
    return int(floorMod(m_clockMicros, microsPerDay) / (3600 * microsPerSecond));
}

int IsoDateTime::minute() const
{
    // The remainder within the hour, divided into minutes; the epoch falls on a full hour, so no
    // offset is needed. floorMod keeps the result within 0 to 59 for times before 1970 too.
    return int(floorMod(m_clockMicros, 3600 * microsPerSecond) / (60 * microsPerSecond));
}

int IsoDateTime::second() const
{
    return int(floorMod(m_clockMicros, 60 * microsPerSecond) / microsPerSecond);
}

int IsoDateTime::microsecond() const
{
    return int(floorMod(m_clockMicros, microsPerSecond));
}
