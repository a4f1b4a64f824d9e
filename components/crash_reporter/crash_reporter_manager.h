#pragma once

#include <optional>
#include <string>
#include <vector>

namespace components {

// The crash reporter. Configured with the crash-reporting service's
// identifier and started once at launch: from then on a fatal signal leaves a
// report (identifier, version, signal, backtrace) in the reports folder, and
// at the next start, with automatic submission on, each pending report is
// written to the system log and moved into the folder's submitted/.
class CrashReporterManager {
public:
    // The Info.plist key that holds the identifier.
    static constexpr char kIdentifierInfoKey[] = "TWCrashReporterServiceIdentifier";

    // Reports go into `reports_directory`.
    explicit CrashReporterManager(std::string reports_directory = default_reports_directory());

    // The one the application configures; its reports go into the default folder.
    static CrashReporterManager& shared();
    // $XDG_STATE_HOME/Tarnwick/crashes, $XDG_STATE_HOME defaulting to ~/.local/state.
    static std::string default_reports_directory();

    void configure(std::optional<std::string> identifier);
    void set_automatic_submission(bool on) { automatic_submission_ = on; }
    bool automatic_submission() const { return automatic_submission_; }
    const std::optional<std::string>& identifier() const { return identifier_; }
    const std::string& reports_directory() const { return reports_directory_; }

    // Submits what is pending (when automatic submission is on) and catches
    // fatal signals from now on. Problems go to the system log; the program
    // runs on without crash reports then.
    void start();
    // Stops catching fatal signals; what caught them before takes over again.
    void stop();

    // The reports waiting for submission, oldest first.
    std::vector<std::string> pending_reports() const;
    // Each pending report to the system log, one entry per line, then into submitted/.
    void submit_pending_reports();

private:
    std::string report_header() const;

    std::string reports_directory_;
    std::optional<std::string> identifier_;
    bool automatic_submission_ = false;
};

}  // namespace components
