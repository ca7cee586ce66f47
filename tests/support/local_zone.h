#pragma once

// Puts the process in another time zone while it lives, and back in the one it found: the
// console's local clock follows TZ, so a test can run it as a machine elsewhere would.

#include <QByteArray>
#include <QtGlobal>
#include <ctime>

class LocalZone {
public:
    explicit LocalZone(const QByteArray &zone)
        : m_previous(qgetenv("TZ"))
        , m_wasSet(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalZone()
    {
        if (m_wasSet)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        tzset();
    }
    LocalZone(const LocalZone &) = delete;
    LocalZone &operator=(const LocalZone &) = delete;

private:
    QByteArray m_previous;
    bool m_wasSet;
};
