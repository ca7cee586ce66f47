#pragma once

#include <QString>

namespace vserver {

// velora-server's exit statuses, as --help lists them. A service manager restarts the server on
// a failed start-up, but not for options or configuration, which a restart does not mend.
enum ExitCode {
    ExitStopped = 0,          // stopped by SIGTERM or SIGINT, the database closed
    ExitBadOptions = 2,       // an unknown option, or a value an option does not take
    ExitBadConfiguration = 3, // a secret, key file or database address that cannot be used
    ExitStartupFailed = 4,    // the database or the port could not be opened
};

inline QString exitCodesText()
{
    return QStringLiteral("Exit status:\n"
                          "  0  stopped by SIGTERM or SIGINT, requests finished, database closed\n"
                          "  2  bad options\n"
                          "  3  bad configuration (a secret, the keys or the database address)\n"
                          "  4  failed start-up (database or port)\n");
}

} // namespace vserver
