#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <optional>

// A date-time read from ISO 8601 text, to the microsecond (QDateTime keeps only milliseconds).
// Reads every form the backend writes: PostgreSQL ("2024-03-05 14:22:11.123456+00", "+05:30",
// "-03", "+05:53:28"), PostgREST and GoTrue ("2024-03-05T14:22:11.123456789Z"), values without a
// zone ("2024-03-05T14:22:11.123"), and dates alone ("2024-03-05").
//
// A text with a zone names an instant, and its clock is that instant's UTC clock. A text without a
// zone keeps its clock exactly as written and names the instant at which the local clock reads so.
class IsoDateTime {
public:
    static std::optional<IsoDateTime> parse(QStringView text);

    // The local wall clock with its offset from UTC, milliseconds, and microseconds when not zero:
    // "2024-03-05T14:22:11.123-05:00", "2024-03-05T14:22:11.123456+05:30". This is how every
    // date-time goes to the backend: a database reads text without a zone as UTC, so the local
    // clock alone would name another instant wherever the machine is not on UTC.
    static QString localText(qint64 instantMicros);
    static qint64 nowMicros();

    bool hasZone() const { return m_hasZone; }
    // Microseconds since 1970-01-01T00:00:00Z.
    qint64 instantMicros() const;

    // The clock: UTC for a text with a zone, as written for one without.
    int year() const;
    int month() const;
    int day() const;
    int hour() const;
    int minute() const;
    int second() const;
    int microsecond() const;

private:
    IsoDateTime(qint64 clockMicros, bool hasZone)
        : m_clockMicros(clockMicros)
        , m_hasZone(hasZone)
    {
    }

    // The clock's fields as microseconds since 1970-01-01T00:00:00 of that clock.
    qint64 m_clockMicros;
    bool m_hasZone;
};
