// Money, amounts, plain numbers, ISO 8601 reading and writing, dates and relative times.
// Runs in a zone with daylight saving time (central Europe) so that local conversions show.

#include "common/formats.h"
#include "common/iso_date_time.h"
#include "support/local_zone.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <ctime>

namespace {

// The instant of a UTC clock text such as "2024-03-05 14:22:11.123456".
qint64 utcMicros(const QString &clock)
{
    // The first 23 characters, "2024-03-05 14:22:11.123", reach to the milliseconds, the finest
    // step QDateTime keeps; the last three digits are added below as microseconds. Every clock
    // text in the tables must therefore have six fraction digits.
    const QDateTime time = QDateTime::fromString(clock.left(23), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    // fromString yields a local time, so its date and time are taken over unchanged and marked as
    // UTC. Using the parsed value directly would shift the result by the zone's offset.
    QDateTime utc(time.date(), time.time(), Qt::UTC);
    // The sum also holds before 1970: "1969-12-31 23:59:59.999999" gives -1 ms, so -1000 + 999 =
    // -1 microsecond.
    return utc.toMSecsSinceEpoch() * 1000 + clock.mid(23).toLongLong();
}

// Writes the parsed fields in the same layout that utcMicros() reads, so one table column serves
// both the field check and the instant check. For a text with a zone the fields are expected in
// UTC, otherwise as written.
QString clockText(const IsoDateTime &time)
{
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d.%06d", time.year(), time.month(), time.day(),
                             time.hour(), time.minute(), time.second(), time.microsecond());
}

// The value of "v" in a JSON text, so numbers arrive as the JSON reader leaves them.
QJsonValue jsonValue(const QByteArray &json)
{
    // QJsonDocument has an object or an array at its root, so the bare value is wrapped in an
    // object and taken out again.
    return QJsonDocument::fromJson("{\"v\": " + json + "}").object().value(QStringLiteral("v"));
}

} // namespace

// Qt Test pairs each slot with the "_data" slot of the same name and runs it once per row, so the
// two must be renamed together. The tables hold the expected texts; the slots under them only call
// the formatter and compare.
class FormatsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this slot once before all others, so the zone is set before any row converts a
    // local time.
    void initTestCase();

    void money_data();
    void money();
    void groupedMoney_data();
    void groupedMoney();
    void fixedDecimals_data();
    void fixedDecimals();
    void plainNumber_data();
    void plainNumber();

    void parsesIsoForms_data();
    void parsesIsoForms();
    void rejectsMalformedIso_data();
    void rejectsMalformedIso();
    void textWithoutZoneIsLocalTime_data();
    void textWithoutZoneIsLocalTime();
    void writesLocalClockWithOffset_data();
    void writesLocalClockWithOffset();

    void dateTime_data();
    void dateTime();
    void relativeTime_data();
    void relativeTime();
};

void FormatsTest::initTestCase()
{
    // POSIX writes the offset with the opposite sign: "CET-1" is one hour ahead of UTC. The rest
    // puts summer time between the last Sundays of March and October. As the rule is spelled out,
    // no zone database is needed.
    qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    // Makes the C library read TZ again; a changed variable alone may go unnoticed once the zone
    // has been loaded.
    tzset();
}

void FormatsTest::money_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("text");
    QTest::newRow("integer total") << 12.0 << "$ 12.00";
    QTest::newRow("line amount 3 x 2.5") << 3 * 2.5 << "$ 7.50";
    QTest::newRow("no grouping") << 1234567.891 << "$ 1234567.89";
    QTest::newRow("zero") << 0.0 << "$ 0.00";
    // A zero with its sign bit set must not show a minus.
    QTest::newRow("negative zero") << -0.0 << "$ 0.00";
    // 0.125 is exact in binary, so this is a true tie and tells half-up from half-to-even, which
    // would give 0.12. The next row does the same below zero, where the digits grow and the sign
    // stays after the "$ ".
    QTest::newRow("exact tie rounds up") << 0.125 << "$ 0.13";
    QTest::newRow("negative tie rounds away from zero") << -0.125 << "$ -0.13";
    // The nearest double to 1.005 is slightly smaller, about 1.00499999999999989, so rounding the
    // stored value gives 1.00. Scaling by 100 first could hide that and give 1.01.
    QTest::newRow("1.005 is stored below the tie") << 1.005 << "$ 1.00";
    QTest::newRow("carry into the integer part") << 9.999 << "$ 10.00";
}

void FormatsTest::money()
{
    QFETCH(double, amount);
    QFETCH(QString, text);
    QCOMPARE(formats::money(amount), text);
}

void FormatsTest::groupedMoney_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("text");
    QTest::newRow("revenue") << 1234567.891 << "$ 1,234,567.89";
    QTest::newRow("zero") << 0.0 << "$ 0.00";
    QTest::newRow("one group") << 1234.5 << "$ 1,234.50";
    QTest::newRow("three digits") << 999.0 << "$ 999.00";
    QTest::newRow("exactly a thousand") << 1000.0 << "$ 1,000.00";
    // Grouping has to follow rounding: 999999.999 has two groups before it and three after it.
    QTest::newRow("rounding adds a group") << 999999.999 << "$ 1,000,000.00";
    QTest::newRow("exact tie") << 2.375 << "$ 2.38";
    // The minus is not a digit: it must not count towards a group of three.
    QTest::newRow("negative") << -1234.5 << "$ -1,234.50";
    QTest::newRow("average 15 / 2") << 15.0 / 2 << "$ 7.50";
}

void FormatsTest::groupedMoney()
{
    QFETCH(double, amount);
    QFETCH(QString, text);
    QCOMPARE(formats::groupedMoney(amount), text);
}

void FormatsTest::fixedDecimals_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    QTest::newRow("integer rating") << 5.0 << 1 << "5.0";
    QTest::newRow("no distance") << 0.0 << 1 << "0.0";
    // 4.25 is exact in binary and rounds up as a tie. 4.35 in the next row is stored just below
    // its tie, so both end as "4.3".
    QTest::newRow("one decimal tie") << 4.25 << 1 << "4.3";
    QTest::newRow("4.35 is stored below the tie") << 4.35 << 1 << "4.3";
    QTest::newRow("rounds up to a whole") << 4.96 << 1 << "5.0";
    QTest::newRow("no decimals tie") << 9.5 << 0 << "10";
    // Ties go away from zero here too; rounding half towards positive infinity would give zero.
    QTest::newRow("no decimals negative tie") << -0.5 << 0 << "-1";
    // Large values keep all their digits; there is no switch to an exponent as in plainNumber().
    QTest::newRow("large value") << 1e16 << 2 << "10000000000000000.00";
    QTest::newRow("not a number") << qQNaN() << 2 << "NaN";
}

void FormatsTest::fixedDecimals()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QCOMPARE(formats::fixed(value, decimals), text);
    // oneDecimal() must agree with fixed() at one decimal, so those rows check both.
    if (decimals == 1)
        QCOMPARE(formats::oneDecimal(value), text);
}

void FormatsTest::plainNumber_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("text");
    QTest::newRow("integer") << QByteArray("3") << "3";
    // Qt's JSON reader keeps every whole number that fits 64 bits as an integer, however written.
    QTest::newRow("whole number written as decimal") << QByteArray("3.0") << "3";
    QTest::newRow("decimal") << QByteArray("2.5") << "2.5";
    QTest::newRow("negative integer") << QByteArray("-4") << "-4";
    QTest::newRow("large integer") << QByteArray("123456789012") << "123456789012";
    QTest::newRow("tenth") << QByteArray("0.1") << "0.1";
    // 1e20 is above the largest signed 64-bit integer, about 9.22e18, so it stays a double. A
    // whole double is written with ".0", unlike the integers above.
    QTest::newRow("whole number beyond 64 bits") << QByteArray("1e20") << "100000000000000000000.0";
    // This row and the one before mark the upper switch to an exponent: 1e20 is still written out,
    // 1e21 is not. The next two mark the lower one: 0.000001 is written out, 1.5e-7 is not, and
    // its exponent has no leading zero.
    QTest::newRow("exponent for large") << QByteArray("1e21") << "1e+21";
    QTest::newRow("exponent for small") << QByteArray("1.5e-7") << "1.5e-7";
    QTest::newRow("small without exponent") << QByteArray("0.000001") << "0.000001";
    QTest::newRow("text") << QByteArray("\"12 km\"") << "12 km";
    QTest::newRow("boolean") << QByteArray("true") << "true";
    // Null gives an empty text, not the word "null".
    QTest::newRow("null") << QByteArray("null") << "";
}

void FormatsTest::plainNumber()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, text);
    QCOMPARE(formats::plainNumber(jsonValue(json)), text);
}

void FormatsTest::parsesIsoForms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("hasZone");
    QTest::addColumn<QString>("clock");

    QTest::newRow("Z, no fraction") << "2024-03-05T14:22:11Z" << true << "2024-03-05 14:22:11.000000";
    QTest::newRow("one fraction digit") << "2024-03-05T14:22:11.1Z" << true << "2024-03-05 14:22:11.100000";
    QTest::newRow("three fraction digits")
        << "2024-03-05T14:22:11.123+00:00" << true << "2024-03-05 14:22:11.123000";
    // Digits after the sixth are cut off, not rounded: .123456789 becomes .123456, where rounding
    // would give .123457.
    QTest::newRow("nine digits, truncated")
        << "2024-03-05T14:22:11.123456789Z" << true << "2024-03-05 14:22:11.123456";
    // Rounding this fraction would carry into 14:22:12, so the row fails if cutting is ever
    // replaced by rounding.
    QTest::newRow("nine nines stay in the second")
        << "2024-03-05T14:22:11.999999999Z" << true << "2024-03-05 14:22:11.999999";
    QTest::newRow("blank, six digits, +HH")
        << "2024-03-05 14:22:11.123456+00" << true << "2024-03-05 14:22:11.123456";
    // The offset is subtracted to reach UTC: 14:22 - 5:30 = 08:52. A negative offset is thus
    // added, as in the next row, where 23:30 + 5:00 falls on the following day.
    QTest::newRow("+HH:MM") << "2024-03-05 14:22:11.5+05:30" << true << "2024-03-05 08:52:11.500000";
    QTest::newRow("-HH") << "2024-03-05 23:30:00-05" << true << "2024-03-06 04:30:00.000000";
    QTest::newRow("+HHMM, previous day")
        << "2024-03-05T00:10:00+0100" << true << "2024-03-04 23:10:00.000000";
    // Offsets may carry seconds: midnight less 5:53:28 is 18:06:32 of the day before, here also in
    // another year.
    QTest::newRow("+HH:MM:SS") << "1900-01-01 00:00:00+05:53:28" << true << "1899-12-31 18:06:32.000000";
    // The hour part is zero, so the sign has to be kept apart from it; "-00" read as a plain
    // number loses the minus. 23:59:59.999999 plus 30 minutes crosses into 2025.
    QTest::newRow("offset into next year")
        << "2024-12-31T23:59:59.999999-00:30" << true << "2025-01-01 00:29:59.999999";
    QTest::newRow("lower case t and z") << "2024-03-05t14:22:11z" << true << "2024-03-05 14:22:11.000000";
    QTest::newRow("blank before the zone")
        << "2024-03-05 14:22:11 +01:00" << true << "2024-03-05 13:22:11.000000";
    QTest::newRow("basic form") << "20240305T142211Z" << true << "2024-03-05 14:22:11.000000";
    QTest::newRow("leap day") << "2024-02-29T12:00:00Z" << true << "2024-02-29 12:00:00.000000";
    QTest::newRow("no zone, fraction")
        << "2024-03-05T14:22:11.000250" << false << "2024-03-05 14:22:11.000250";
    QTest::newRow("no zone, blank") << "2024-03-05 14:22:11" << false << "2024-03-05 14:22:11.000000";
    // Missing seconds count as zero, and so does a missing time in the next row.
    QTest::newRow("no zone, no seconds") << "2024-03-05T14:22" << false << "2024-03-05 14:22:00.000000";
    QTest::newRow("date alone") << "2024-03-05" << false << "2024-03-05 00:00:00.000000";
}

void FormatsTest::parsesIsoForms()
{
    QFETCH(QString, text);
    QFETCH(bool, hasZone);
    QFETCH(QString, clock);
    const auto time = IsoDateTime::parse(text);
    // QVERIFY leaves the slot when it fails, so the optional is never dereferenced empty below.
    QVERIFY(time);
    QCOMPARE(time->hasZone(), hasZone);
    QCOMPARE(clockText(*time), clock);
    // Without a zone the instant depends on the local zone and cannot equal the clock read as UTC;
    // textWithoutZoneIsLocalTime() covers that case.
    if (hasZone)
        QCOMPARE(time->instantMicros(), utcMicros(clock));
}

void FormatsTest::rejectsMalformedIso_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("words") << "ayer";
    QTest::newRow("single-digit month") << "2024-3-05";
    // Day and month must exist in that year. The leap day of 2024 is accepted in parsesIsoForms(),
    // the one of 2023 is refused here.
    QTest::newRow("30 February") << "2024-02-30";
    QTest::newRow("29 February of a common year") << "2023-02-29";
    QTest::newRow("month 13") << "2024-13-01";
    QTest::newRow("hour 24") << "2024-03-05T24:00:00";
    QTest::newRow("minute 60") << "2024-03-05T14:60";
    // A part that has been started must be complete: a point needs digits, a sign needs an offset,
    // and a "T" needs a time.
    QTest::newRow("point without digits") << "2024-03-05T14:22:11.Z";
    QTest::newRow("sign without offset") << "2024-03-05T14:22:11+";
    QTest::newRow("offset hour 24") << "2024-03-05T14:22:11+24:00";
    QTest::newRow("trailing text") << "2024-03-05T14:22:11Z!";
    // Outer blanks are not trimmed, and nothing may follow the zone: the whole text has to match.
    QTest::newRow("leading blank") << " 2024-03-05";
    QTest::newRow("separator without time") << "2024-03-05T";
}

void FormatsTest::rejectsMalformedIso()
{
    QFETCH(QString, text);
    QVERIFY(!IsoDateTime::parse(text));
    // Both formatters must refuse what the parser refuses: dateTime() returns nothing,
    // relativeTime() falls back to "N/A". The 0 given as now plays no part, since no instant is
    // read.
    QVERIFY(!formats::dateTime(text));
    QCOMPARE(formats::relativeTime(text, 0), QStringLiteral("N/A"));
}

void FormatsTest::textWithoutZoneIsLocalTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("utcClock");
    // One row per season, so a fixed offset fails one of them: 12:00 - 1 h = 11:00 in January, but
    // 01:30 - 2 h = 23:30 of the previous day in July.
    QTest::newRow("winter, UTC+1") << "2024-01-15T12:00:00.000250"
                                   << "2024-01-15 11:00:00.000250";
    QTest::newRow("summer, UTC+2") << "2024-07-01T01:30:00"
                                   << "2024-06-30 23:30:00.000000";
}

void FormatsTest::textWithoutZoneIsLocalTime()
{
    QFETCH(QString, text);
    QFETCH(QString, utcClock);
    const auto time = IsoDateTime::parse(text);
    QVERIFY(time);
    QCOMPARE(time->instantMicros(), utcMicros(utcClock));
}

void FormatsTest::writesLocalClockWithOffset_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("utcClock");
    QTest::addColumn<QString>("text");
    // The fraction has three digits when the microseconds are whole milliseconds, and six
    // otherwise. Adding the hour moves the date into February.
    QTest::newRow("whole milliseconds")
        << QByteArray("CET-1CEST,M3.5.0,M10.5.0/3") << "2024-01-31 23:59:59.000000"
        << "2024-02-01T00:59:59.000+01:00";
    QTest::newRow("microseconds, summer time")
        << QByteArray("CET-1CEST,M3.5.0,M10.5.0/3") << "2024-07-01 10:00:00.123456"
        << "2024-07-01T12:00:00.123456+02:00";
    // A single microsecond must still appear; testing only the millisecond part for zero would
    // drop it.
    QTest::newRow("microseconds below a millisecond") << QByteArray("UTC") << "2024-01-01 00:00:00.000001"
                                                      << "2024-01-01T00:00:00.000001+00:00";
    QTest::newRow("negative offset") << QByteArray("America/Bogota") << "2026-03-05 19:22:11.123000"
                                     << "2026-03-05T14:22:11.123-05:00";
    QTest::newRow("negative offset, previous day")
        << QByteArray("America/Bogota") << "2026-03-06 01:00:00.000000"
        << "2026-03-05T20:00:00.000-05:00";
    QTest::newRow("positive offset, next day") << QByteArray("Asia/Tokyo") << "2026-03-05 20:22:11.000250"
                                               << "2026-03-06T05:22:11.000250+09:00";
    QTest::newRow("offset with minutes") << QByteArray("Asia/Kolkata") << "2026-03-05 08:52:11.123000"
                                         << "2026-03-05T14:22:11.123+05:30";
    // The sign covers hours and minutes alike: 12:00 - 3:30 = 08:30. Splitting a negative offset
    // with plain division and remainder would give the minutes a sign of their own.
    QTest::newRow("negative offset with minutes")
        << QByteArray("America/St_Johns") << "2026-01-15 12:00:00.000000"
        << "2026-01-15T08:30:00.000-03:30";
    // The instant is -1 microsecond. Splitting it into seconds and fraction must round down, since
    // C++ division rounds towards zero and would land on 1970-01-01.
    QTest::newRow("before 1970") << QByteArray("UTC") << "1969-12-31 23:59:59.999999"
                                 << "1969-12-31T23:59:59.999999+00:00";
    // The day clocks go forward and the day they go back, when one wall-clock hour happens twice.
    QTest::newRow("last instant of winter time")
        << QByteArray("America/New_York") << "2026-03-08 06:59:59.999999"
        << "2026-03-08T01:59:59.999999-05:00";
    // One microsecond after the previous row the clock jumps from 01:59:59.999999 to 03:00, and
    // the offset from -05:00 to -04:00.
    QTest::newRow("first instant of summer time")
        << QByteArray("America/New_York") << "2026-03-08 07:00:00.000000"
        << "2026-03-08T03:00:00.000-04:00";
    // This row and the next are an hour apart but share the clock 01:30, so the offset has to be
    // derived from the instant; the clock alone cannot tell them apart.
    QTest::newRow("repeated hour, first time")
        << QByteArray("America/New_York") << "2026-11-01 05:30:00.000000"
        << "2026-11-01T01:30:00.000-04:00";
    QTest::newRow("repeated hour, second time")
        << QByteArray("America/New_York") << "2026-11-01 06:30:00.000000"
        << "2026-11-01T01:30:00.000-05:00";
}

void FormatsTest::writesLocalClockWithOffset()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, utcClock);
    QFETCH(QString, text);
    // The zone has to be in place before localText() runs. The object needs a name: a temporary
    // would be destroyed at the end of this statement.
    const LocalZone local(zone);
    const qint64 instant = utcMicros(utcClock);
    QCOMPARE(IsoDateTime::localText(instant), text);
    // The same instant whatever zone reads it back.
    const auto readBack = IsoDateTime::parse(text);
    // The offset must be read back as well; without it the text would count as local time, which
    // is ambiguous in the repeated hour.
    QVERIFY(readBack && readBack->hasZone());
    QCOMPARE(readBack->instantMicros(), instant);
}

void FormatsTest::dateTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // A text with an offset is shown in UTC, not local time: 16:30 - 2:00 = 14:30, where the local
    // clock would say 15:30.
    QTest::newRow("offset shown in UTC") << "2024-03-05T16:30:00+02:00"
                                         << "05/03/2024 14:30";
    QTest::newRow("UTC day differs") << "2024-03-05T23:30:00-05:00"
                                     << "06/03/2024 04:30";
    // No conversion without a zone, and seconds are cut off: 16:30:59.999 does not become 16:31.
    QTest::newRow("no zone shown as written") << "2024-03-05T16:30:59.999"
                                              << "05/03/2024 16:30";
    QTest::newRow("date alone") << "2024-03-05"
                                << "05/03/2024 00:00";
    QTest::newRow("PostgreSQL form") << "2024-11-09 08:05:00.123456+00"
                                     << "09/11/2024 08:05";
}

void FormatsTest::dateTime()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    // A text that fails to parse compares as an empty text, so the row fails with a message
    // instead of reading an empty optional.
    QCOMPARE(formats::dateTime(text).value_or(QString()), shown);
}

void FormatsTest::relativeTime_data()
{
    QTest::addColumn<QJsonValue>("lastSeen");
    QTest::addColumn<QString>("text");
    // Now is 2024-03-12T12:00:00Z, 13:00 local.
    QTest::newRow("30 seconds") << QJsonValue("2024-03-12T11:59:30Z") << "Hace unos segundos";
    // Units are rounded down: one second short of an hour is still 59 minutes. The rows below test
    // the same edge for hours and days.
    QTest::newRow("59 minutes 59 seconds") << QJsonValue("2024-03-12T11:00:01Z") << "Hace 59m";
    QTest::newRow("60 minutes") << QJsonValue("2024-03-12T11:00:00Z") << "Hace 1h";
    QTest::newRow("23 hours 59 minutes") << QJsonValue("2024-03-11T12:01:00Z") << "Hace 23h";
    QTest::newRow("24 hours") << QJsonValue("2024-03-11T12:00:00Z") << "Hace 1d";
    QTest::newRow("6 days 23 hours") << QJsonValue("2024-03-05T13:00:00Z") << "Hace 6d";
    // From exactly seven days on the date is shown, with no leading zeros, unlike dateTime().
    QTest::newRow("7 days") << QJsonValue("2024-03-05T12:00:00Z") << "5/3/2024";
    // A time after now has a negative age and is shown like one of a few seconds.
    QTest::newRow("future") << QJsonValue("2024-03-12T18:00:00Z") << "Hace unos segundos";
    // 12:30 local is 11:30 UTC in winter, half an hour before now. Read as UTC it would lie in the
    // future.
    QTest::newRow("no zone is local time") << QJsonValue("2024-03-12T12:30:00") << "Hace 30m";
    // 23:30 - (-5:00) is 04:30 UTC on the 2nd, so the date moves on a day. The next row has the
    // same clock without a zone and keeps the 1st.
    QTest::newRow("old, with zone: UTC date") << QJsonValue("2024-03-01T23:30:00-05:00") << "2/3/2024";
    QTest::newRow("old, without zone: as written") << QJsonValue("2024-03-01T23:30:00") << "1/3/2024";
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << "N/A";
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << "N/A";
    // A number is not read as a Unix time; it gives the same text as a missing value.
    QTest::newRow("a number") << QJsonValue(1710244800) << "N/A";
    QTest::newRow("not a date") << QJsonValue("ayer") << "N/A";
}

void FormatsTest::relativeTime()
{
    QFETCH(QJsonValue, lastSeen);
    QFETCH(QString, text);
    // Now is passed in, so the results do not depend on the day the test runs.
    const qint64 now = utcMicros(QStringLiteral("2024-03-12 12:00:00.000000"));
    QCOMPARE(formats::relativeTime(lastSeen, now), text);
}

QTEST_GUILESS_MAIN(FormatsTest)
#include "formats_test.moc"
