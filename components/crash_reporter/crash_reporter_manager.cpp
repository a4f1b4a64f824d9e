/*
 * Keeps a folder of crash reports and submits them. start() creates the folder with its submitted/
 * subfolder and restricts it to its owner. If automatic submission is on, it then handles what
 * earlier crashes left, and finally hands the folder path and a prebuilt header to
 * CrashSignalHandler, which writes new reports there. Submission lists every entry named like a
 * report and checks each through read_report (type, link count, size, lines) before trusting it. A
 * good report is logged line by line and moved into submitted/; an unacceptable entry goes into
 * rejected/ unread; one that cannot be examined stays and is retried at the next start.
 */
#include "components/crash_reporter/crash_reporter_manager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "components/crash_reporter/crash_signal_handler.h"
#include "platform/bundle/bundle.h"
#include "platform/system/system_log.h"

namespace components {
namespace {

void log(const std::string& text) {
    platform::SystemLog::shared().write(text);
}

// Reports hold only what the handler wrote, but one line is one log entry:
// keep control characters out of it.
std::string printable(const QString& line) {
    std::string text;
    for (QChar c : line) {
        // Code units below 0x20 and DEL become '?', so a line "a\tb" is logged as "a?b"; every
        // other QChar is converted on its own.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            text += '?';
        } else {
            text += QString(c).toStdString();
        }
    }
    return text;
}

}  // namespace

// Only stores the path; nothing touches the disk until start().
CrashReporterManager::CrashReporterManager(std::string reports_directory)
    : reports_directory_(std::move(reports_directory)) {}

CrashReporterManager& CrashReporterManager::shared() {
    // Built on the first call with the default folder; every later call returns the same object.
    static CrashReporterManager manager;
    return manager;
}

std::string CrashReporterManager::default_reports_directory() {
    const char* state_home = std::getenv("XDG_STATE_HOME");
    std::string base;
    // XDG base directories: a relative value is to be ignored.
    if (state_home && state_home[0] == '/') {
        base = state_home;
    } else {
        // An unset, empty or relative XDG_STATE_HOME such as "state" falls back to the home
        // directory's .local/state.
        base = QDir::homePath().toStdString() + "/.local/state";
    }
    return base + "/Tarnwick/crashes";
}

// Must come before start() for the identifier to appear in reports, since the header is built and
// copied into the handler there.
void CrashReporterManager::configure(std::optional<std::string> identifier) {
    identifier_ = std::move(identifier);
}

// Built once per start() and copied into the handler's fixed buffer, so every report of this run
// carries the same header and this process's pid; fixed words stand in for a missing name or
// version.
std::string CrashReporterManager::report_header() const {
    const auto& bundle = platform::Bundle::main();
    const auto version = bundle.info_value("CFBundleShortVersionString");
    const auto name = bundle.info_value("CFBundleName");
    std::string header = "Crash report of " + (name.is_text() ? name.as_text() : std::string("Tarnwick")) + "\n";
    header += "identifier: " + identifier_.value_or("none") + "\n";
    header += "version: " + (version.is_none() ? std::string("unknown") : version.to_s()) + "\n";
    header += "process: " + std::to_string(::getpid()) + "\n";
    return header;
}

void CrashReporterManager::start() {
    // Making submitted/ also makes the reports folder; if this fails, neither submission nor the
    // handler is set up.
    if (!QDir().mkpath(QString::fromStdString(reports_directory_ + "/submitted"))) {
        log("Crash reporter: cannot make the folder " + reports_directory_ + "; crashes are not reported");
        return;
    }
    QFile::setPermissions(QString::fromStdString(reports_directory_),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Runs before the handler is installed, so reports of earlier runs are handled before this run
    // can add one.
    if (automatic_submission_) submit_pending_reports();
    // install returns false when the path or the header does not fit its 4096-byte buffers.
    if (!CrashSignalHandler::install(reports_directory_, report_header())) {
        log("Crash reporter: the reports folder's path is too long; crashes are not reported");
    }
}

// Restores the signal actions saved at the first install; report files are left where they are.
void CrashReporterManager::stop() {
    CrashSignalHandler::uninstall();
}

std::vector<std::string> CrashReporterManager::pending_reports() const {
    QDir dir(QString::fromStdString(reports_directory_));
    // Every kind of entry, so that what is no report can be moved out of the
    // way; a link is listed as the link.
    const QStringList names =
        dir.entryList({QStringLiteral("*") + QLatin1String(CrashSignalHandler::kReportSuffix)},
                      QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    std::vector<std::string> paths;
    // Full paths in the sorted order; a report still being written ends in .partial, so the filter
    // leaves it out.
    for (const auto& name : names) paths.push_back(dir.filePath(name).toStdString());
    return paths;
}

namespace {

// A report read whole, or why it was not read. `error` means it could not be
// looked at at all (it stays pending); `rejected` that it is no report of ours.
struct Reading {
    // Set only when every check passed, and then both strings are empty.
    std::optional<QByteArray> text;
    std::string rejected;
    std::string error;
};

Reading read_report(const std::string& path) {
    struct stat entry {};
    // A failed lstat, e.g. an entry that vanished, is an error rather than a rejection, so the
    // entry stays pending.
    if (::lstat(path.c_str(), &entry) != 0) return {std::nullopt, {}, std::strerror(errno)};
    if (S_ISLNK(entry.st_mode)) return {std::nullopt, "it is a symbolic link", {}};
    if (!S_ISREG(entry.st_mode)) return {std::nullopt, "it is not a regular file", {}};
    // A regular file with st_nlink 2 also has a name elsewhere; it is rejected instead of read.
    if (entry.st_nlink != 1) return {std::nullopt, "it has other names (hard links)", {}};
    const std::string too_large =
        "it is larger than " + std::to_string(CrashReporterManager::kMaximumReportSize) + " bytes";
    // Checked from lstat before opening: a 1 MiB file is refused without a read, while exactly
    // 65536 bytes still passes.
    if (entry.st_size > CrashReporterManager::kMaximumReportSize) return {std::nullopt, too_large, {}};

    // Never through a link, and never waiting on a pipe or a device should
    // one have taken the file's place since it was looked at.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // O_NOFOLLOW makes open fail with ELOOP when a link took the name after lstat; that counts
        // as the link rejection.
        if (errno == ELOOP) return {std::nullopt, "it is a symbolic link", {}};
        return {std::nullopt, {}, std::strerror(errno)};
    }
    struct stat opened {};
    // Device and inode must match what lstat saw, and the file must still be regular; otherwise
    // the entry was replaced between the two calls.
    if (::fstat(fd, &opened) != 0 || opened.st_dev != entry.st_dev || opened.st_ino != entry.st_ino ||
        !S_ISREG(opened.st_mode)) {
        ::close(fd);
        return {std::nullopt, "it changed while it was read", {}};
    }
    QByteArray text;
    char buffer[16 * 1024];
    // One byte past the bound tells a file that grew meanwhile.
    while (text.size() <= CrashReporterManager::kMaximumReportSize) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // Interrupted reads are retried; any other read error leaves the report pending.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const std::string error = std::strerror(errno);
            ::close(fd);
            return {std::nullopt, {}, error};
        }
        if (got == 0) break;
        text.append(buffer, got);
    }
    ::close(fd);
    if (text.size() > CrashReporterManager::kMaximumReportSize) return {std::nullopt, too_large, {}};
    // Counts newline bytes: 200 pass, 201 are refused, and a last line without a newline is not
    // counted.
    if (text.count('\n') > CrashReporterManager::kMaximumReportLines)
        return {std::nullopt,
                "it has more than " + std::to_string(CrashReporterManager::kMaximumReportLines) + " lines",
                {}};
    return {text, {}, {}};
}

}  // namespace

// Keeps the entry's own name inside rejected/; rename(2) replaces a file already there under that
// name.
void CrashReporterManager::reject(const std::string& path, const std::string& why) const {
    const std::string name = QFileInfo(QString::fromStdString(path)).fileName().toStdString();
    const std::string folder = reports_directory_ + "/rejected";
    // rename(2) moves a link itself, never what it points to.
    if (!QDir().mkpath(QString::fromStdString(folder)) || ::rename(path.c_str(), (folder + "/" + name).c_str()) != 0) {
        log("Crash reporter: " + name + " is no crash report (" + why +
            ") and cannot be moved into rejected/: " + std::strerror(errno));
        return;
    }
    log("Crash reporter: " + name + " is no crash report (" + why + "); it was moved into rejected/ unread");
}

void CrashReporterManager::submit_pending_reports() {
    const auto pending = pending_reports();
    for (std::size_t i = 0; i < pending.size(); ++i) {
        // With 13 pending and a limit of 10, entries 0 to 9 are handled and the log says 3 more
        // wait; entries left for a read error count toward the ten.
        if (i == static_cast<std::size_t>(kMaximumReportsPerStart)) {
            log("Crash reporter: " + std::to_string(pending.size() - i) + " more reports wait for the next start");
            break;
        }
        const std::string& path = pending[i];
        const QString file_path = QString::fromStdString(path);
        const QString name = QFileInfo(file_path).fileName();
        const Reading reading = read_report(path);
        if (!reading.error.empty()) {
            log("Crash reporter: cannot read " + path + ": " + reading.error);
            continue;
        }
        if (!reading.text) {
            reject(path, reading.rejected);
            continue;
        }
        // Invalid UTF-8 is replaced while decoding, and empty lines are dropped when splitting, so
        // each log entry is one non-empty line prefixed with the file name.
        const QString text = QString::fromUtf8(*reading.text);
        const std::string prefix = "Crash report " + name.toStdString() + ": ";
        for (const auto& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) log(prefix + printable(line));

        const QString target = QDir(QString::fromStdString(reports_directory_ + "/submitted")).filePath(name);
        // QFile::rename does not overwrite, so an earlier submitted report of the same name is
        // removed first.
        QFile::remove(target);
        // A report that cannot be moved stays pending rather than being lost.
        if (!QFile::rename(file_path, target)) log("Crash reporter: cannot move " + path + " into submitted/");
    }
}

}  // namespace components
