/*
 * Converts instants between text and a qint64 count of microseconds since 1970 UTC. Incoming text
 * passes through a small forward-only scanner, its fields are range-checked, and day count plus
 * time of day minus zone offset gives the instant. On the way out the count is split into days and
 * a remainder and written as fixed-width UTC text, from which the PostgreSQL and JSON forms are
 * derived. The functions share no state; the limit to years 1 to 9999 keeps the stored width
 * constant.
 */
#include "storage/timestamp_text.h"

namespace vserver {

namespace {

constexpr qint64 kUsecsPerSecond = 1000000;
constexpr qint64 kUsecsPerDay = 86400 * kUsecsPerSecond;

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
qint64 daysFromCivil(int y, int m, int d)
{
    // Years begin in March here, so a leap day comes last in its year. 1970-01-01 counts as year
    // 1969: era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = int(y - era * 400);
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Inverse of daysFromCivil: day 19787 gives 2024-03-05.
void civilFromDays(qint64 z, int *y, int *m, int *d)
{
    z += 719468;
    // Integer division truncates toward zero, so a negative z is shifted first to round down; this
    // keeps doe within 0 to 146096.
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const int doe = int(z - era * 146097);
    const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month counted from March as 0, so 10 and 11 are January and February and belong to the next
    // calendar year.
    const int mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = int(yoe + era * 400) + (*m <= 2);
}

// m must be 1 to 12, since it indexes the table; parse tests the month before calling this.
int daysInMonth(int y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0))
        return 29;
    return days[m - 1];
}

class Scanner {
public:
    explicit Scanner(QStringView text)
        : m_text(text)
    {
    }
    bool atEnd() const { return m_pos >= m_text.size(); }
    // Gives a null QChar at the end, so comparing with a real character fails there without a
    // separate bounds check.
    QChar peek() const { return atEnd() ? QChar() : m_text.at(m_pos); }
    bool take(QChar c)
    {
        if (peek() != c)
            return false;
        ++m_pos;
        return true;
    }
    void skipBlanks()
    {
        while (!atEnd() && peek() == QLatin1Char(' '))
            ++m_pos;
    }
    // Reads between minDigits and maxDigits decimal digits.
    bool number(int minDigits, int maxDigits, int *value, int *count = nullptr)
    {
        int n = 0;
        int v = 0;
        // isDigit also accepts digits of other scripts, for which subtracting '0' gives nonsense,
        // hence the ASCII test. Digits beyond maxDigits stay for the next call, and those consumed
        // are not given back on failure.
        while (n < maxDigits && !atEnd() && peek().isDigit() && peek().unicode() < 128) {
            v = v * 10 + (peek().unicode() - '0');
            ++m_pos;
            ++n;
        }
        if (count)
            *count = n;
        *value = v;
        return n >= minDigits;
    }
    bool restIs(QLatin1StringView word) const
    {
        return m_text.mid(m_pos).compare(word, Qt::CaseInsensitive) == 0;
    }
    void skipRest() { m_pos = m_text.size(); }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
};

// v must be 0 to 99; anything else would not come out as two digits.
void append2(QByteArray &out, int v)
{
    out.append(char('0' + v / 10));
    out.append(char('0' + v % 10));
}

} // namespace

std::optional<qint64> TimestampText::parse(QStringView input, StoreError *error)
{
    const QStringView text = input.trimmed();
    auto syntax = [&]() {
        if (error) {
            *error = StoreError::make(
                400, QStringLiteral("22007"),
                QStringLiteral("invalid input syntax for type timestamp with time zone: \"%1\"").arg(input));
        }
        return std::nullopt;
    };
    auto range = [&]() {
        if (error) {
            *error =
                StoreError::make(400, QStringLiteral("22008"),
                                 QStringLiteral("date/time field value out of range: \"%1\"").arg(input));
        }
        return std::nullopt;
    };

    Scanner s(text);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    qint64 fractionUsecs = 0;
    // Only the shape is checked here, so "2024-13-01" gets past this point and fails later with
    // 22008 instead of 22007.
    if (!s.number(4, 4, &year) || !s.take(QLatin1Char('-')) || !s.number(1, 2, &month) ||
        !s.take(QLatin1Char('-')) || !s.number(1, 2, &day))
        return syntax();
    bool hasTime = false;
    // A 'T' must be followed by a time. After a blank the time is optional: "2024-03-05 +02" is
    // midnight in that zone.
    if (s.take(QLatin1Char('T')) || s.take(QLatin1Char('t'))) {
        hasTime = true;
    } else if (s.peek() == QLatin1Char(' ')) {
        s.skipBlanks();
        hasTime = s.peek().isDigit();
    }
    if (hasTime) {
        if (!s.number(1, 2, &hour) || !s.take(QLatin1Char(':')) || !s.number(2, 2, &minute))
            return syntax();
        if (s.take(QLatin1Char(':'))) {
            if (!s.number(2, 2, &second))
                return syntax();
            if (s.take(QLatin1Char('.'))) {
                // Up to microseconds, rounded to the nearest as PostgreSQL does.
                qint64 digits = 0;
                int count = 0;
                bool roundUp = false;
                while (!s.atEnd() && s.peek().isDigit() && s.peek().unicode() < 128) {
                    const int d = s.peek().unicode() - '0';
                    // ".1234567" keeps 123456 and its seventh digit rounds that up to 123457;
                    // later digits have no effect.
                    if (count < 6)
                        digits = digits * 10 + d;
                    else if (count == 6)
                        roundUp = d >= 5;
                    ++count;
                    s.take(s.peek());
                }
                if (count == 0)
                    return syntax();
                // Scales a short fraction to microseconds: ".5" becomes 500000.
                for (int i = count; i < 6; ++i)
                    digits *= 10;
                // ".9999995" gives 1000000, a whole second, which the sum below carries into the
                // next one.
                fractionUsecs = digits + (roundUp ? 1 : 0);
            }
        }
    }
    s.skipBlanks();
    int offsetMinutes = 0;
    if (s.take(QLatin1Char('Z')) || s.take(QLatin1Char('z'))) {
        // UTC
    } else if (s.restIs(QLatin1StringView("UTC")) || s.restIs(QLatin1StringView("GMT"))) {
        // The word matched everything left, so jumping to the end satisfies the check for leftover
        // text.
        s.skipRest();
    } else if (s.peek() == QLatin1Char('+') || s.peek() == QLatin1Char('-')) {
        const int sign = s.peek() == QLatin1Char('-') ? -1 : 1;
        s.take(s.peek());
        int oh = 0, om = 0, digits = 0;
        if (!s.number(1, 2, &oh, &digits))
            return syntax();
        if (s.take(QLatin1Char(':'))) {
            if (!s.number(2, 2, &om))
                return syntax();
        } else if (digits == 2 && s.peek().isDigit()) {
            // Minutes without a colon need a two-digit hour: "+0530" is 5 hours 30, while "+530"
            // reads as hour 53 with a lone 0 and is a syntax error.
            if (!s.number(2, 2, &om))
                return syntax();
        }
        if (oh > 15 || om > 59)
            return range();
        // The sign covers the minutes too: "-03:30" is -210.
        offsetMinutes = sign * (oh * 60 + om);
    }
    if (!s.atEnd())
        return syntax();

    // The month is tested before daysInMonth uses it. 24:00:00 and second 60 are allowed and roll
    // over in the sum: 23:59:60 becomes 00:00:00 of the next day.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 24 ||
        minute > 59 || second > 60 || (hour == 24 && (minute > 0 || second > 0 || fractionUsecs > 0)))
        return range();

    // Subtracting the offset gives UTC: 10:00+05:30 is 04:30. This can move a valid date out of
    // range, as with 0001-01-01 00:00+01, so the result is checked again.
    qint64 usecs = daysFromCivil(year, month, day) * kUsecsPerDay +
                   (qint64(hour) * 3600 + minute * 60 + second) * kUsecsPerSecond + fractionUsecs -
                   qint64(offsetMinutes) * 60 * kUsecsPerSecond;
    // Storage is four-digit years; keep every instant inside them.
    if (usecs < daysFromCivil(1, 1, 1) * kUsecsPerDay || usecs >= daysFromCivil(10000, 1, 1) * kUsecsPerDay)
        return range();
    return usecs;
}

QString TimestampText::storageText(qint64 usecs)
{
    qint64 days = usecs / kUsecsPerDay;
    qint64 rest = usecs % kUsecsPerDay;
    // The remainder of a negative instant is negative. -1 becomes day -1 with 86399999999 left,
    // which is 1969-12-31 23:59:59.999999.
    if (rest < 0) {
        rest += kUsecsPerDay;
        --days;
    }
    int y, m, d;
    civilFromDays(days, &y, &m, &d);
    const qint64 secs = rest / kUsecsPerSecond;
    const qint64 frac = rest % kUsecsPerSecond;
    QByteArray out;
    out.reserve(26);
    out.append(QByteArray::number(y).rightJustified(4, '0'));
    out.append('-');
    append2(out, m);
    out.append('-');
    append2(out, d);
    out.append(' ');
    append2(out, int(secs / 3600));
    out.append(':');
    append2(out, int(secs / 60 % 60));
    out.append(':');
    append2(out, int(secs % 60));
    out.append('.');
    out.append(QByteArray::number(frac).rightJustified(6, '0'));
    return QString::fromLatin1(out);
}

QString TimestampText::postgresText(qint64 usecs)
{
    // The explicit offset keeps PostgreSQL from reading the text in the session's time zone.
    return storageText(usecs) + QStringLiteral("+00");
}

void TimestampText::appendJsonFromStorage(QByteArray &out, QByteArrayView storage)
{
    // storage: "YYYY-MM-DD HH:MM:SS[.ffffff]"
    out.append('"');
    // Too short to hold a full date and time, so it goes between the quotes unchanged.
    if (storage.size() < 19) {
        out.append(storage);
        out.append('"');
        return;
    }
    out.append(storage.first(10));
    out.append('T');
    out.append(storage.sliced(11, 8));
    // ".500000" is written as ".5", and ".000000" disappears together with its point.
    if (storage.size() > 20 && storage.at(19) == '.') {
        QByteArrayView fraction = storage.sliced(20);
        while (!fraction.isEmpty() && fraction.back() == '0')
            fraction.chop(1);
        if (!fraction.isEmpty()) {
            out.append('.');
            out.append(fraction);
        }
    }
    out.append("+00:00\"");
}

QByteArray TimestampText::jsonText(qint64 usecs)
{
    QByteArray out;
    appendJsonFromStorage(out, storageText(usecs).toLatin1());
    return out;
}

} // namespace vserver
