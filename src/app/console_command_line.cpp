/*
 * Turns the argument list into one decision, an action with the text that belongs to it, and
 * builds the help, version and refusal texts. Parsing settles on the first argument after the
 * program name, so what follows it is not looked at. A separate check reads the environment it is
 * handed and says why a window could not be shown. Nothing here prints or exits: the caller acts
 * on the returned values.
 */
#include "app/console_command_line.h"

#include <QCoreApplication>

namespace {

// Read at the time of each call, so the application name has to be set before parse() for the
// texts to carry it.
QString programName()
{
    return QCoreApplication::applicationName();
}

} // namespace

ConsoleCommandLine ConsoleCommandLine::parse(const QStringList &arguments)
{
    ConsoleCommandLine line;
    // Entry 0 is the program itself. With nothing after it, or with an empty list, the loop is not
    // entered and the action keeps its default, Run.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            line.m_action = Action::Help;
            line.m_text = helpText();
            return line;
        }
        if (argument == QLatin1String("--version") || argument == QLatin1String("-v")) {
            line.m_action = Action::Version;
            line.m_text = versionText();
            return line;
        }
        // The first argument decides: "--help --bogus" gives Help, "--bogus --help" gives Refuse.
        // An empty argument is refused too, with the second wording.
        line.m_action = Action::Refuse;
        // Both values go in through one arg() call, which substitutes in a single pass, so an
        // argument such as "%1" is shown as typed.
        line.m_text = argument.startsWith(QLatin1Char('-'))
                          ? QStringLiteral("%1: unknown option '%2'").arg(programName(), argument)
                          : QStringLiteral("%1: takes no arguments (got '%2')").arg(programName(), argument);
        line.m_text += QStringLiteral("\nTry '%1 --help'.").arg(programName());
        // A later --help does not rescue a line that is wrong already.
        return line;
    }
    return line;
}

QString ConsoleCommandLine::helpText()
{
    // Each chained arg() fills the lowest marker left, in every place it occurs, so the calls must
    // stay in the order of the numbers: the name takes both %1, then the exit codes 2, 3 and 4
    // follow.
    return QStringLiteral("Usage: %1 [--help | --version]\n"
                          "Velora Admin: the administration console of the Velora market.\n"
                          "\n"
                          "The console reads its settings from $XDG_CONFIG_HOME/velora/admin.ini\n"
                          "(~/.config/velora/admin.ini): BackendUrl, AnonKey and BotServerUrl.\n"
                          "\n"
                          "Options:\n"
                          "  -h, --help     Show this help and exit.\n"
                          "  -v, --version  Show the version and exit.\n"
                          "\n"
                          "Logging:\n"
                          "  QT_LOGGING_RULES switches the velora.* categories, e.g.\n"
                          "  QT_LOGGING_RULES='velora.*.debug=true' %1\n"
                          "\n"
                          "Exit status:\n"
                          "  0  the window was closed\n"
                          "  %2  bad options\n"
                          "  %3  bad configuration (admin.ini refused)\n"
                          "  %4  failed start-up (no display, or the window could not be made)\n")
        .arg(programName())
        .arg(exitBadOptions)
        .arg(exitBadConfiguration)
        .arg(exitStartupFailed);
}

QString ConsoleCommandLine::versionText()
{
    // Ends in a newline, as the help text does; the refusal text from parse() does not.
    return programName() + QLatin1Char(' ') + QCoreApplication::applicationVersion() + QLatin1Char('\n');
}

QString ConsoleCommandLine::missingDisplay(const QProcessEnvironment &environment)
{
    // QT_QPA_PLATFORM may list platforms to try in turn ("wayland;xcb"), each with arguments
    // after a colon; the first decides what the toolkit needs.
    const QString platform = environment.value(QStringLiteral("QT_QPA_PLATFORM"))
                                 .section(QLatin1Char(';'), 0, 0)
                                 .section(QLatin1Char(':'), 0, 0)
                                 .trimmed();
    // A variable that is set but empty counts as not set.
    const bool x11 = !environment.value(QStringLiteral("DISPLAY")).isEmpty();
    const bool wayland = !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
    if (platform.isEmpty()) {
        if (x11 || wayland)
            return {};
        return QStringLiteral("no display to show the window on: DISPLAY and WAYLAND_DISPLAY are not set");
    }
    // Here WAYLAND_DISPLAY does not help, since this platform talks to X11. "xcb;wayland" is
    // judged as xcb, while "wayland;xcb" passes even with neither variable set.
    if (platform == QLatin1String("xcb") && !x11)
        return QStringLiteral(
            "no display to show the window on: QT_QPA_PLATFORM is xcb and DISPLAY is not set");
    // Wayland finds its default socket without WAYLAND_DISPLAY; offscreen, eglfs, vnc and the
    // others need no display server.
    return {};
}
