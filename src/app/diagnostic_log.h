#pragma once

// The console's diagnostic log: plain lines on standard output, without levels or time stamps.
class DiagnosticLog {
public:
    static void install();
};
