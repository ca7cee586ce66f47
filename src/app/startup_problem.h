#pragma once

#include <QString>
#include <memory>

class QMessageBox;
class QTextStream;

// What stops or hobbles the console at start-up, shown in a window as well as said on the
// terminal's streams: started from a desktop launcher, the person has no terminal to read.
namespace StartupProblem {

// admin.ini was refused: the console cannot start, and this window is all it shows.
std::unique_ptr<QMessageBox> badConfigurationWindow(const QString &reason);

// No AnonKey: the console starts, but the backend will refuse every call. The window stands
// beside the console's own and does not keep the program running once that one is closed.
std::unique_ptr<QMessageBox> missingAnonKeyWindow(const QString &path);

// Writes why to `err`, shows the window until it is closed and returns the exit status of a bad
// configuration.
int stopForBadConfiguration(const QString &reason, QTextStream &err);

} // namespace StartupProblem
