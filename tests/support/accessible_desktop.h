#pragma once

// A desktop of the test's own for a program that assistive tools use: an X display (Xvfb, on a
// display number it picks itself, so tests side by side never meet), a D-Bus session bus, and
// the accessibility bus that at-spi2-core's launcher starts on that session, with its registry.
// Everything it starts goes with the test, also when the test crashes.

#include "support/private_session_bus.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>
#include <sys/prctl.h>

class AccessibleDesktop {
public:
    ~AccessibleDesktop()
    {
        for (QProcess *process : {&m_launcher, &m_display}) {
            process->terminate();
            if (!process->waitForFinished(10000))
                process->kill();
            process->waitForFinished(5000);
        }
    }

    // False, with why in *error, when a part did not come up.
    bool start(QString *error)
    {
        if (!m_runtime.isValid() ||
            !QFile::setPermissions(m_runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                         QFileDevice::ExeOwner)) {
            *error = QStringLiteral("no runtime folder");
            return false;
        }
        m_bus = std::make_unique<PrivateSessionBus>();
        if (m_bus->address().isEmpty()) {
            *error = QStringLiteral("dbus-daemon did not start");
            return false;
        }

        // Xvfb writes the display number it chose to the descriptor it is given, here its
        // standard output.
        goesWithTheTest(m_display);
        m_display.start(QStringLiteral("Xvfb"),
                        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                         QStringLiteral("0"), QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp")});
        QByteArray number;
        const bool displayed = QTest::qWaitFor(
            [&] {
                return (number += m_display.readAllStandardOutput()).contains('\n') ||
                       m_display.state() == QProcess::NotRunning;
            },
            60000);
        if (!displayed || !number.contains('\n')) {
            *error = QStringLiteral("Xvfb did not start: ") +
                     QString::fromLocal8Bit(m_display.readAllStandardError());
            return false;
        }
        m_displayName = QLatin1Char(':') + QString::fromLatin1(number.trimmed());

        // --launch-immediately: the bus is there before the program asks for it.
        goesWithTheTest(m_launcher);
        m_launcher.setProcessEnvironment(environment());
        m_launcher.setProcessChannelMode(QProcess::ForwardedChannels);
        m_launcher.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"),
                         {QStringLiteral("--launch-immediately")});
        if (!m_launcher.waitForStarted(30000)) {
            *error = QStringLiteral("at-spi-bus-launcher did not start (is at-spi2-core installed?)");
            return false;
        }
        return true;
    }

    QString displayName() const { return m_displayName; }
    QByteArray sessionBusAddress() const { return m_bus->address(); }

    // The environment of a program run on this desktop: its display, its session bus, a
    // runtime folder of its own, and no accessibility bus given from outside.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_displayName);
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(m_bus->address()));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        env.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return env;
    }

private:
    static void goesWithTheTest(QProcess &process)
    {
        process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    }

    QTemporaryDir m_runtime;
    std::unique_ptr<PrivateSessionBus> m_bus;
    QProcess m_display;
    QProcess m_launcher;
    QString m_displayName;
};
