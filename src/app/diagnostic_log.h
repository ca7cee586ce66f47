#pragma once

// The console's diagnostic log: plain lines on standard output, without levels or time stamps.
// The console's own lines come through the velora.* logging categories (common/log_categories.h),
// which QT_LOGGING_RULES switches on and off.
class DiagnosticLog {
public:
    static void install();

    // Held while the window toolkit starts. The platform's own messages wait; when the toolkit
    // cannot start at all (it would abort), the console says why in one line on standard error
    // and exits with exitCode. Once it has started, the messages held are written as usual.
    class WindowSystemStart {
    public:
        explicit WindowSystemStart(int exitCode);
        ~WindowSystemStart();
        WindowSystemStart(const WindowSystemStart &) = delete;
        WindowSystemStart &operator=(const WindowSystemStart &) = delete;
    };
};
