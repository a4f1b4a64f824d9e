#include "components/crash_reporter/crash_reporter_manager.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstdlib>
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
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            text += '?';
        } else {
            text += QString(c).toStdString();
        }
    }
    return text;
}

}  // namespace

CrashReporterManager::CrashReporterManager(std::string reports_directory)
    : reports_directory_(std::move(reports_directory)) {}

CrashReporterManager& CrashReporterManager::shared() {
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
        base = QDir::homePath().toStdString() + "/.local/state";
    }
    return base + "/Tarnwick/crashes";
}

void CrashReporterManager::configure(std::optional<std::string> identifier) {
    identifier_ = std::move(identifier);
}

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
    if (!QDir().mkpath(QString::fromStdString(reports_directory_ + "/submitted"))) {
        log("Crash reporter: cannot make the folder " + reports_directory_ + "; crashes are not reported");
        return;
    }
    QFile::setPermissions(QString::fromStdString(reports_directory_),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (automatic_submission_) submit_pending_reports();
    if (!CrashSignalHandler::install(reports_directory_, report_header())) {
        log("Crash reporter: the reports folder's path is too long; crashes are not reported");
    }
}

void CrashReporterManager::stop() {
    CrashSignalHandler::uninstall();
}

std::vector<std::string> CrashReporterManager::pending_reports() const {
    QDir dir(QString::fromStdString(reports_directory_));
    const QStringList names = dir.entryList({QStringLiteral("*") + QLatin1String(CrashSignalHandler::kReportSuffix)},
                                            QDir::Files, QDir::Name);
    std::vector<std::string> paths;
    for (const auto& name : names) paths.push_back(dir.filePath(name).toStdString());
    return paths;
}

void CrashReporterManager::submit_pending_reports() {
    for (const auto& path : pending_reports()) {
        const QString file_path = QString::fromStdString(path);
        const QString name = QFileInfo(file_path).fileName();
        QFile report(file_path);
        if (!report.open(QIODevice::ReadOnly)) {
            log("Crash reporter: cannot read " + path + ": " + report.errorString().toStdString());
            continue;
        }
        const QString text = QString::fromUtf8(report.readAll());
        report.close();
        const std::string prefix = "Crash report " + name.toStdString() + ": ";
        for (const auto& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) log(prefix + printable(line));

        const QString target = QDir(QString::fromStdString(reports_directory_ + "/submitted")).filePath(name);
        QFile::remove(target);
        // A report that cannot be moved stays pending rather than being lost.
        if (!QFile::rename(file_path, target)) log("Crash reporter: cannot move " + path + " into submitted/");
    }
}

}  // namespace components
