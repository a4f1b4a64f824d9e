/*
 * Tests the crash reporter end to end. A separate crashing program is run with a reports folder
 * and a kind of crash. A CrashReporterManager is then opened on that folder to check the report
 * written, how it is logged, its move into submitted/ or rejected/, and how many reports one start
 * handles. Each fixture installs a simulated system log for its lifetime and restores the previous
 * one afterwards, so logged lines can be compared exactly. Reports live under a temporary folder
 * that disappears with the fixture, so each test starts with none. Parameterized suites cover each
 * fatal signal and each odd kind of entry that may be found in the folder.
 */
#include "components/crash_reporter/crash_reporter_manager.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/bundle/bundle.h"
#include "platform/simulated/system/simulated_system_log.h"
#include "platform/system/system_log.h"

namespace {

// Returns an empty string when the file cannot be opened, so a report that is missing never equals
// a non-empty expected text.
QString read_file(const std::string& path) {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class CrashReporterTest : public ::testing::Test {
protected:
    // From construction on, every line the manager logs during the test goes to log_; the
    // destructor puts the previous log back.
    CrashReporterTest() : log_(std::make_shared<platform::SimulatedSystemLog>()) {
        previous_log_ = platform::SystemLog::install(log_);
    }
    ~CrashReporterTest() override { platform::SystemLog::install(previous_log_); }

    // Both the crashing program and every manager a test builds are given this path.
    std::string reports() const { return dir_.path().toStdString() + "/Tarnwick/crashes"; }

    // Runs the crashing program to its end; no waiting beyond the child's own life.
    QProcess::ExitStatus crash_child(const std::string& how, int* signal_number, bool submit = false) const {
        // The child gets the bundle path through TARNWICK_BUNDLE, so it reads the same info values
        // the test compares against. Its third argument is "submit" or "keep"; the test that
        // passes "submit" expects the report of the earlier run in submitted/.
        QProcess child;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TARNWICK_BUNDLE"), QString::fromStdString(platform::Bundle::main().path()));
        child.setProcessEnvironment(environment);
        child.start(QStringLiteral(TARNWICK_CRASHING_PROGRAM),
                    {QString::fromStdString(reports()), QString::fromStdString(how),
                     submit ? QStringLiteral("submit") : QStringLiteral("keep")});
        // Waits at most 60 s; after a timeout the expectation fails, but the exit code and status
        // are still read.
        EXPECT_TRUE(child.waitForFinished(60000));
        *signal_number = child.exitCode();  // the signal's number when it crashed
        return child.exitStatus();
    }

    QTemporaryDir dir_;
    std::shared_ptr<platform::SimulatedSystemLog> log_;
    std::shared_ptr<platform::SystemLog> previous_log_;
};

// One kind of crash: the argument given to the child, the signal expected to end it, and the exact
// line the report must contain for that signal.
struct CrashCase {
    const char* how;
    int signal_number;
    const char* signal_line;
};

// Makes gtest print a case by its argument instead of as raw bytes.
void PrintTo(const CrashCase& c, std::ostream* os) {
    *os << c.how;
}

class CrashReportWrittenTest : public CrashReporterTest, public ::testing::WithParamInterface<CrashCase> {};

// The child must still die by the signal, so reporting does not stop the crash. Afterwards exactly
// one report is pending, holding the bundle's identifier and version, the signal line and a
// backtrace.
TEST_P(CrashReportWrittenTest, AFatalSignalLeavesOneCompleteReportAndStillKillsTheProcess) {
    int signal_number = 0;
    EXPECT_EQ(crash_child(GetParam().how, &signal_number), QProcess::CrashExit);
    EXPECT_EQ(signal_number, GetParam().signal_number);

    components::CrashReporterManager manager(reports());
    const auto pending = manager.pending_reports();
    ASSERT_EQ(pending.size(), 1u);
    const QString report = read_file(pending[0]);
    const auto& bundle = platform::Bundle::main();
    // Each field is matched together with its newline, so a value that is only the start of a
    // longer one does not pass.
    EXPECT_TRUE(report.contains(QStringLiteral("identifier: ") +
                                QString::fromStdString(bundle.info_value("TWCrashReporterServiceIdentifier").to_s()) +
                                QStringLiteral("\n")))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("version: ") +
                                QString::fromStdString(bundle.info_value("CFBundleShortVersionString").to_s()) +
                                QStringLiteral("\n")))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QString::fromLatin1(GetParam().signal_line))) << report.toStdString();
    // backtrace_symbols_fd names the module of each frame: at least the crashing program's own.
    const QString backtrace = report.section(QStringLiteral("backtrace:\n"), 1);
    EXPECT_TRUE(backtrace.contains(QStringLiteral("crashing_program"))) << report.toStdString();
    // A report counts as complete only if no *.partial entry is left in the reports folder after
    // the child has died.
    EXPECT_TRUE(QDir(QString::fromStdString(reports())).entryList({QStringLiteral("*.partial")}).isEmpty());
}

// The name generator makes the instances run as .../trap, .../abort and .../segv. Each signal line
// pairs the Linux number with its name, e.g. 11 with SIGSEGV.
INSTANTIATE_TEST_SUITE_P(Signals, CrashReportWrittenTest,
                         ::testing::Values(CrashCase{"trap", SIGILL, "signal: 4 (SIGILL)\n"},
                                           CrashCase{"abort", SIGABRT, "signal: 6 (SIGABRT)\n"},
                                           CrashCase{"segv", SIGSEGV, "signal: 11 (SIGSEGV)\n"}),
                         [](const auto& info) { return std::string(info.param.how); });

// Two crashes leave two reports. A start with automatic submission must log every non-empty line
// of each report as "Crash report <name>: <line>" and move the file unchanged into submitted/. The
// total count of log lines shows that nothing else was logged.
TEST_F(CrashReporterTest, NextStartWithAutomaticSubmissionLogsEachReportAndMovesIt) {
    int signal_number = 0;
    crash_child("trap", &signal_number);
    crash_child("abort", &signal_number);
    components::CrashReporterManager manager(reports());
    const auto pending = manager.pending_reports();
    ASSERT_EQ(pending.size(), 2u);
    std::vector<QString> texts;
    // The texts are read before start() because start() moves the files away.
    for (const auto& path : pending) texts.push_back(read_file(path));

    manager.configure("com.velmora.Tarnwick.crash-reports");
    manager.set_automatic_submission(true);
    // start() has done its work by the time it returns; the checks below run without processing
    // any events.
    manager.start();

    EXPECT_TRUE(manager.pending_reports().empty());
    for (std::size_t i = 0; i < pending.size(); ++i) {
        const QString name = QFileInfo(QString::fromStdString(pending[i])).fileName();
        // The moved report keeps its file name and its exact bytes.
        EXPECT_EQ(read_file(reports() + "/submitted/" + name.toStdString()), texts[i]);
        // Every line of the report, in order, each one log entry naming the report.
        std::vector<std::string> expected;
        // Empty lines are left out of the expectation, so a blank line in a report must produce no
        // log entry.
        for (const auto& line : texts[i].split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            expected.push_back("Crash report " + name.toStdString() + ": " + line.toStdString());
        }
        std::vector<std::string> logged;
        for (const auto& line : log_->lines()) {
            if (line.starts_with("Crash report " + name.toStdString() + ": ")) logged.push_back(line);
        }
        EXPECT_EQ(logged, expected);
    }
    std::size_t line_count = 0;
    // The sum runs over both reports. Equality means no summary line or other line was logged
    // besides the report lines.
    for (const auto& text : texts) line_count += static_cast<std::size_t>(text.split('\n', Qt::SkipEmptyParts).size());
    EXPECT_EQ(log_->lines().size(), line_count);
    manager.stop();
}

// After one crash, a second run of the child with "submit" must move the first report into
// submitted/ unchanged and leave only its own new report pending. The same manager sees this, so
// pending_reports reflects the folder at each call rather than a list taken at construction.
TEST_F(CrashReporterTest, AProgramStartedAgainSubmitsWhatItsLastRunLeft) {
    int signal_number = 0;
    crash_child("trap", &signal_number);
    components::CrashReporterManager manager(reports());
    const auto first = manager.pending_reports();
    ASSERT_EQ(first.size(), 1u);
    const QString first_text = read_file(first[0]);

    crash_child("abort", &signal_number, true);

    const auto second = manager.pending_reports();
    ASSERT_EQ(second.size(), 1u);
    // The second crash must produce a report under a different name, not overwrite the first.
    EXPECT_NE(second[0], first[0]);
    EXPECT_TRUE(read_file(second[0]).contains(QStringLiteral("(SIGABRT)")));
    const QString name = QFileInfo(QString::fromStdString(first[0])).fileName();
    EXPECT_EQ(read_file(reports() + "/submitted/" + name.toStdString()), first_text);
}

// With automatic submission never turned on, start() leaves the pending list exactly as it was and
// logs no line at all.
TEST_F(CrashReporterTest, WithoutAutomaticSubmissionReportsStayPending) {
    int signal_number = 0;
    crash_child("trap", &signal_number);
    components::CrashReporterManager manager(reports());
    const auto pending = manager.pending_reports();
    ASSERT_EQ(pending.size(), 1u);

    manager.configure("com.velmora.Tarnwick.crash-reports");
    manager.start();

    EXPECT_EQ(manager.pending_reports(), pending);
    EXPECT_TRUE(log_->lines().empty());
    manager.stop();
}

// What else may stand in the reports folder under a report's name, and what
// the next start does with it: our kind of report is logged and submitted;
// anything else is moved into rejected/ unread (a link as the link), with one
// line; nothing is followed through a link, waited on or read past the bound.
struct FoundEntryCase {
    // The suffix the test instance is named by.
    const char* name;
    // The entry's name in the reports folder, and the name it must have after the move.
    const char* file_name;
    // Makes the entry at `path`; `outside` is a folder beside the reports.
    std::function<void(const std::string& path, const std::string& outside)> make;
    const char* rejected;  // the reason given, or none when it is submitted
};

void PrintTo(const FoundEntryCase& c, std::ostream* os) {
    *os << c.name;
}

// Fails the test if the file cannot be opened or if fewer bytes than given are written.
void write_bytes(const std::string& path, const QByteArray& bytes) {
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A file of `size` NULs that takes no room on the disk.
void sparse_file(const std::string& path, off_t size) {
    // ftruncate extends the file with a hole, so it reads as `size` NULs without those blocks ever
    // being written.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
}

// Builds `count` lines, each `width` bytes long counting its newline, with letters cycling from a
// to z. For example, report_lines(2, 4) gives "aaa\nbbb\n", and report_lines(128, 512) is 65536
// bytes, the size named in the rejection text.
QByteArray report_lines(int count, int width = 20) {
    QByteArray text;
    for (int i = 0; i < count; ++i) text += QByteArray(width - 1, 'a' + static_cast<char>(i % 26)) + "\n";
    return text;
}

// A well-formed report of seven lines, each ending in a newline; per_report below counts them.
const QByteArray kReport =
    "Crash report of Tarnwick\nidentifier: com.velmora.Tarnwick.crash-reports\nversion: 0.1.0\nprocess: 7\n"
    "signal: 11 (SIGSEGV)\nbacktrace:\n./Tarnwick(+0xd5d7)[0x55e5acb555d7]\n";

class FoundEntryTest : public CrashReporterTest, public ::testing::WithParamInterface<FoundEntryCase> {};

// Creates the entry and records its inode with lstat, which does not follow links. After one start
// and stop, the same inode must sit under submitted/ or rejected/, so the entry itself was
// renamed, not copied or replaced by what a link points to. A rejected entry gives exactly one log
// line with its reason; a submitted one gives one line per non-empty line.
TEST_P(FoundEntryTest, IsSubmittedOrRejectedUnread) {
    const FoundEntryCase& c = GetParam();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(reports())));
    const std::string outside = dir_.path().toStdString() + "/outside";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(outside)));
    const std::string path = reports() + "/" + c.file_name;
    c.make(path, outside);
    struct stat before {};
    ASSERT_EQ(::lstat(path.c_str(), &before), 0);

    components::CrashReporterManager manager(reports());
    // Listing accepts the entry whatever it is, whether link, pipe or folder; sorting it out
    // happens in start().
    ASSERT_EQ(manager.pending_reports(), std::vector<std::string>{path});
    manager.set_automatic_submission(true);
    manager.start();
    manager.stop();

    EXPECT_TRUE(manager.pending_reports().empty());
    const std::string moved = reports() + (c.rejected ? "/rejected/" : "/submitted/") + c.file_name;
    struct stat after {};
    ASSERT_EQ(::lstat(moved.c_str(), &after), 0) << moved;
    // A copy, or the target of a link, would have a different inode.
    EXPECT_EQ(after.st_ino, before.st_ino) << "not the same entry";
    if (c.rejected) {
        EXPECT_EQ(std::vector<std::string>(log_->lines().begin(), log_->lines().end()),
                  std::vector<std::string>{"Crash reporter: " + std::string(c.file_name) + " is no crash report (" +
                                           c.rejected + "); it was moved into rejected/ unread"});
    } else {
        const QString text = read_file(moved);
        std::vector<std::string> expected;
        for (const auto& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            expected.push_back("Crash report " + std::string(c.file_name) + ": " + line.toStdString());
        EXPECT_EQ(std::vector<std::string>(log_->lines().begin(), log_->lines().end()), expected);
    }
}

// The bound cases come in pairs: 65536 bytes (128 × 512) and 200 lines are submitted, while one
// byte or one line more is rejected. The sparse files are far above the bound but take no disk
// space.
INSTANTIATE_TEST_SUITE_P(
    Entries, FoundEntryTest,
    ::testing::Values(
        FoundEntryCase{"report", "crash-1700000000-7.crash",
                       [](const std::string& path, const std::string&) { write_bytes(path, kReport); }, nullptr},
        // A name is only a name: it reaches the log as the report's, and the
        // log backend writes it escaped.
        FoundEntryCase{"report_with_a_forged_name", "a\nTarnwick[1]: forged line\x1b[31m.crash",
                       [](const std::string& path, const std::string&) { write_bytes(path, kReport); }, nullptr},
        FoundEntryCase{"report_at_the_size_bound", "at-size-bound.crash",
                       [](const std::string& path, const std::string&) { write_bytes(path, report_lines(128, 512)); },
                       nullptr},
        FoundEntryCase{"report_at_the_line_bound", "at-line-bound.crash",
                       [](const std::string& path, const std::string&) { write_bytes(path, report_lines(200)); },
                       nullptr},
        FoundEntryCase{
            "one_byte_past_the_size_bound", "past-size-bound.crash",
            [](const std::string& path, const std::string&) { write_bytes(path, report_lines(128, 512) + "x"); },
            "it is larger than 65536 bytes"},
        FoundEntryCase{"one_line_past_the_line_bound", "past-line-bound.crash",
                       [](const std::string& path, const std::string&) { write_bytes(path, report_lines(201)); },
                       "it has more than 200 lines"},
        FoundEntryCase{"150_megabytes", "large.crash",
                       [](const std::string& path, const std::string&) { sparse_file(path, 150LL << 20); },
                       "it is larger than 65536 bytes"},
        FoundEntryCase{"300_megabytes_of_nuls", "nuls.crash",
                       [](const std::string& path, const std::string&) { sparse_file(path, 300LL << 20); },
                       "it is larger than 65536 bytes"},
        // Read through, it would never end.
        FoundEntryCase{
            "link_to_dev_zero", "zero.crash",
            [](const std::string& path, const std::string&) { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); },
            "it is a symbolic link"},
        // Read through, another file would be logged as a report.
        FoundEntryCase{"link_to_another_file", "hostname.crash",
                       [](const std::string& path, const std::string& outside) {
                           // The target lies outside the reports folder, and its text must never
                           // reach the log.
                           write_bytes(outside + "/private", "not for the log\n");
                           ASSERT_EQ(::symlink((outside + "/private").c_str(), path.c_str()), 0);
                       },
                       "it is a symbolic link"},
        FoundEntryCase{"hard_link_to_another_file", "hard.crash",
                       [](const std::string& path, const std::string& outside) {
                           // Through lstat this entry is an ordinary regular file; only its second
                           // name sets it apart.
                           write_bytes(outside + "/private", "not for the log\n");
                           ASSERT_EQ(::link((outside + "/private").c_str(), path.c_str()), 0);
                       },
                       "it has other names (hard links)"},
        // Opened for reading, a pipe waits for a writer for ever.
        FoundEntryCase{"pipe", "pipe.crash",
                       [](const std::string& path, const std::string&) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
                       "it is not a regular file"},
        FoundEntryCase{"folder", "folder.crash",
                       [](const std::string& path,
                          const std::string&) { ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path))); },
                       "it is not a regular file"}),
    [](const auto& info) { return std::string(info.param.name); });

// Writes kMaximumReportsPerStart + 2 reports. One start must handle exactly the bound, logging
// seven lines for each and then one closing line with the remainder, and leave two pending. A
// fresh manager then handles those two.
TEST_F(CrashReporterTest, AStartHandlesABoundedNumberOfReportsAndLeavesTheRestForTheNext) {
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(reports())));
    const int count = components::CrashReporterManager::kMaximumReportsPerStart + 2;
    for (int i = 0; i < count; ++i)
        write_bytes(reports() + "/crash-17000000" + std::to_string(10 + i) + "-7.crash", kReport);
    components::CrashReporterManager manager(reports());
    manager.set_automatic_submission(true);
    manager.start();
    manager.stop();
    const auto left = manager.pending_reports();
    ASSERT_EQ(left.size(), 2u);
    // The oldest went first.
    EXPECT_EQ(left[0], reports() + "/crash-17000000" + std::to_string(10 + count - 2) + "-7.crash");
    ASSERT_FALSE(log_->lines().empty());
    EXPECT_EQ(log_->lines().back(), "Crash reporter: 2 more reports wait for the next start");
    // Seven for kReport.
    const std::size_t per_report = static_cast<std::size_t>(kReport.count('\n'));
    // The + 1 is the closing "2 more reports wait" line.
    EXPECT_EQ(log_->lines().size(), per_report * components::CrashReporterManager::kMaximumReportsPerStart + 1);

    // Cleared so the second start is counted alone: 2 × 7 = 14 lines, with no closing line because
    // nothing is left.
    log_->clear();
    components::CrashReporterManager next(reports());
    next.set_automatic_submission(true);
    next.start();
    next.stop();
    EXPECT_TRUE(next.pending_reports().empty());
    EXPECT_EQ(log_->lines().size(), per_report * 2);
}

}  // namespace
