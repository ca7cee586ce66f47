#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The console's command line: --help and --version, nothing else (the console takes its
// settings from admin.ini). Read before the window toolkit starts, so that both answer on a
// machine without a display.
class ConsoleCommandLine {
public:
    enum class Action { Run, Help, Version, Refuse };

    // The console's exit codes, listed by --help.
    static constexpr int exitBadOptions = 2;
    static constexpr int exitBadConfiguration = 3;
    static constexpr int exitStartupFailed = 4;

    // arguments as main() receives them, the program first.
    static ConsoleCommandLine parse(const QStringList &arguments);

    Action action() const { return m_action; }
    // The help or version text for standard output, or why the arguments are refused.
    const QString &text() const { return m_text; }

    static QString helpText();
    static QString versionText();

    // Why a window cannot be shown in this environment, before the toolkit tries (and aborts):
    // empty when a display is set or the platform needs none.
    static QString missingDisplay(const QProcessEnvironment &environment);

private:
    Action m_action = Action::Run;
    QString m_text;
};
