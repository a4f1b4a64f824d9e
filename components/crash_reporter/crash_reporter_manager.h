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
//
// The folder is read as something anyone could have put there. A report is a
// regular file of its own (never read through a symbolic link, nor when it
// has another name elsewhere), of at most kMaximumReportSize bytes and
// kMaximumReportLines lines; anything else named like a report is moved into
// rejected/ unread, with one log line. At most kMaximumReportsPerStart
// reports are handled at one start, so the start-up never waits long on them;
// the rest wait for the next start.
class CrashReporterManager {
public:
    // The Info.plist key that holds the identifier.
    static constexpr char kIdentifierInfoKey[] = "TWCrashReporterServiceIdentifier";
    // Our own reports hold a header of a few lines and at most 128 frames of
    // backtrace: about half a kilobyte and a dozen lines as a rule, some
    // tens of kilobytes and 140 lines at the very most.
    static constexpr long long kMaximumReportSize = 64 * 1024;
    static constexpr int kMaximumReportLines = 200;
    static constexpr int kMaximumReportsPerStart = 10;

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

    // Everything in the folder named like a report ("*.crash"), in name
    // order (oldest first for our own), links and all, none followed.
    std::vector<std::string> pending_reports() const;
    // Each pending report to the system log, one entry per line, then into
    // submitted/; what is no report of ours into rejected/, unread.
    void submit_pending_reports();

private:
    std::string report_header() const;
    // Moves `path` into rejected/, saying why in one log line.
    void reject(const std::string& path, const std::string& why) const;

    std::string reports_directory_;
    std::optional<std::string> identifier_;
    bool automatic_submission_ = false;
};

}  // namespace components
