#pragma once

#include <string>

namespace components {

// Catches the fatal signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT,
// SIGTRAP) and writes a report into a folder before the process dies of the
// signal all the same. Everything the handler needs is prepared here, so the
// handler itself only calls async-signal-safe functions: no allocation, no
// locks, no stdio.
class CrashSignalHandler {
public:
    CrashSignalHandler() = delete;

    // Folder (existing, ending without '/') and the report's first lines.
    // Returns false when either does not fit the handler's fixed buffers.
    static bool install(const std::string& directory, const std::string& header);
    // Puts back the actions that were there before the first install.
    static void uninstall();

    // Reports are written as crash-<seconds>-<pid>.crash; a report still
    // being written ends in .partial.
    static constexpr char kReportSuffix[] = ".crash";
};

}  // namespace components
